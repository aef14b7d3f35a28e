// The object behind every CategoryMgr value: it keeps the category manager and
// the three event sinks scripts attach listeners to for the life of the
// process. Every CategoryMgr value points to the one holder and none frees it
// (the class has no "__gc"). Interface thread, asserted.
#pragma once

#include "category/CategoryMgrInterfaces.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "script/category/CategoryEventSinks.h"
#include "script/runtime/EmbeddedSink.h"

namespace ZkTorvane {

class CCategoryMgrScriptHolder {
public:
    // REQUIRES: categoryMgr non-null; the holder takes a reference.
    explicit CCategoryMgrScriptHolder(ICategoryMgr* categoryMgr) : m_categoryMgr(categoryMgr) {}
    CCategoryMgrScriptHolder(const CCategoryMgrScriptHolder&) = delete;
    CCategoryMgrScriptHolder& operator=(const CCategoryMgrScriptHolder&) = delete;

    ICategoryMgr* CategoryMgr() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_categoryMgr.Get();
    }

    CEmbeddedSink<CCategoryMgrEventSink> categoryMgrEvents{this};
    CEmbeddedSink<CCategoryEventSink> categoryEvents{this};
    CEmbeddedSink<CCategoryViewEventSink> categoryViewEvents{this};

    // visit(sink, its listener face) for each of the three sinks.
    template <class Visit>
    void ForEachSink(Visit visit) {
        ZK_ASSERT_THREAD(m_thread);
        VisitSinks(visit, categoryMgrEvents, categoryEvents, categoryViewEvents);
    }

private:
    os::ComPtr<ICategoryMgr> m_categoryMgr;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
