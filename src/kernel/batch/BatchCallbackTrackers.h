// CBatchCallbackTrackers: the kernel's live batch callback trackers and their
// owner. It makes them, hears each one go, detaches a callback from all of them,
// and cuts every tracker's tie to it when the kernel goes, so that a tracker
// a script still holds never reaches a kernel that is gone. Owned by the kernel
// object, which forwards its tracker operations here; interface thread.
#pragma once

#include <cstddef>
#include <set>

#include "kernel/batch/BatchCallbackTracker.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CCommandProcessor;

class CBatchCallbackTrackers final : public IBatchCallbackTrackerOwner {
public:
    // REQUIRES: executor outlives the set. Interface thread.
    explicit CBatchCallbackTrackers(CCommandProcessor* executor);
    ~CBatchCallbackTrackers();
    CBatchCallbackTrackers(const CBatchCallbackTrackers&) = delete;
    CBatchCallbackTrackers& operator=(const CBatchCallbackTrackers&) = delete;

    // *ppTracker = a new tracker, kept in the set until it goes. E_INVALIDARG
    // unless ppTracker is non-null and null on entry; E_FAIL when it cannot be
    // made. Interface thread.
    HRESULT CreateBatchCallbackTracker(IBatchCallbackTracker** ppTracker);
    // Every live tracker whose tracking callback is callback (COM identity)
    // loses it, and every item registered for callback is unregistered; then
    // every command bound to callback is cancelled. S_OK when one was, else
    // S_FALSE; E_INVALIDARG for null. Interface thread.
    HRESULT ReleaseBatchCallbackTracker(os::IUnknown* callback);
    // How many trackers are alive. Interface thread.
    size_t GetCount() const;

    // IBatchCallbackTrackerOwner.
    void OnTrackerDestroyed(CBatchCallbackTracker* tracker) override;

private:
    CCommandProcessor* const m_executor;
    std::set<CBatchCallbackTracker*> m_trackers GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
