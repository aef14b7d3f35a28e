// Test-only doubles for the ordered task list: a view that owns it, a group key
// callback over task ids, real CTaskBasic objects without a manager, and the
// check of the list's invariants that the tests, the fuzz target and the
// benchmark share. Header-only, so it stays out of the category library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "category/list/CategoryViewListInterfaces.h"
#include "category/list/CategoryViewTaskList.h"
#include "platform/com/Com.h"
#include "platform/com/Variant.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane::testing {

class CFakeListOwner final : public ICategoryViewTaskListOwner {
public:
    bool MatchesViewFilter(CTaskBasic* task) override { return !filter || filter(task); }
    HRESULT GetCategoryView(ICategoryView**) override {
        ++viewRequests;
        return E_NOTIMPL;
    }

    std::function<bool(CTaskBasic*)> filter;
    int viewRequests = 0;
};

// Keys by task id: key(id, pKey) fills the key.
class CIdKeyCallback : public ICategoryViewGroupKeyCallback {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewGroupKeyCallback>;
    using KeyFunction = std::function<void(int64_t, os::VARIANT*)>;

    explicit CIdKeyCallback(KeyFunction key) : m_key(std::move(key)) {}
    HRESULT TaskGroupKey(ITaskBasic* task, ITaskPropertyList*, os::VARIANT* pKey) override {
        int64_t id = 0;
        (void)task->GetId(&id);
        m_key(id, pKey);
        return S_OK;
    }
    HRESULT CompareGroup(const os::VARIANT*, const os::VARIANT*, int32_t*) override {
        return E_NOTIMPL;
    }

protected:
    ~CIdKeyCallback() = default;

private:
    KeyFunction m_key;
};

inline CategoryViewGroupDescription GroupByKey(CIdKeyCallback::KeyFunction key,
                                               uint32_t groupOrder = 0) {
    CategoryViewGroupDescription description;
    description.propertyIds = {10};
    description.groupOrder = groupOrder;
    description.keyCallback = os::ComObject<CIdKeyCallback>::Create(std::move(key));
    description.groupCookie = 7;
    return description;
}

inline os::VARIANT I8Key(int64_t value) {
    os::VARIANT key;
    os::VariantInit(&key);
    key.vt = os::VT_I8;
    key.llVal = value;
    return key;
}

// Tasks with ids 1 to count, StandBy and unread.
inline std::vector<os::ComPtr<CTaskBasic>> MakeListTasks(size_t count) {
    std::vector<os::ComPtr<CTaskBasic>> tasks;
    for (size_t i = 0; i < count; ++i) {
        os::ComPtr<CTaskBasic> basic;
        if (FAILED(CTaskBasic::Create(nullptr, &basic))) return {};
        basic->SetTaskId(static_cast<int64_t>(i + 1));
        (void)basic->SetStatusBits(TS_StandBy);
        tasks.push_back(std::move(basic));
    }
    return tasks;
}

// The task ids in list order.
inline std::vector<int64_t> ListIds(const CCategoryViewTaskList& list) {
    std::vector<int64_t> ids;
    for (uint32_t i = 0; i < list.GetCount(); ++i) ids.push_back(list.GetTaskAt(i)->GetTaskId());
    return ids;
}

// The groups as "key:first+count" with integer keys, as a readable list.
inline std::string GroupRanges(const CCategoryViewTaskList& list) {
    std::string text;
    for (uint32_t i = 0; i < list.GetGroupCount(); ++i) {
        const CCategoryViewTaskGroup* group = list.GetGroup(i);
        if (!text.empty()) text += " ";
        text += std::to_string(group->Key().llVal) + ":" + std::to_string(group->FirstTaskIndex()) +
                "+" + std::to_string(group->TaskCount());
    }
    return text;
}

// Empty when the map, the groups and the counts agree with the entries; else
// what disagrees.
inline std::string CheckListInvariants(const CCategoryViewTaskList& list) {
    const uint32_t count = list.GetCount();
    uint32_t selected = 0;
    uint32_t unread = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const CategoryViewTaskEntry* entry = list.GetEntryAt(i);
        if (!entry || !entry->task) return "no entry at " + std::to_string(i);
        if (list.IndexOf(entry->task) != static_cast<int32_t>(i))
            return "map disagrees at " + std::to_string(i);
        if (entry->selectionStamp != 0) ++selected;
        if (!(entry->task->GetFlags() & CTaskBasic::kUserRead)) ++unread;
    }
    if (list.GetEntryAt(count)) return "entry past the end";
    if (selected != list.GetSelectedCount()) return "selected count";
    std::vector<uint32_t> positions;
    list.GetSelectedPositions(&positions);
    if (positions.size() != selected) return "selected positions";
    if (unread != list.GetUnreadCount()) return "unread count";
    uint32_t next = 0;
    for (uint32_t i = 0; i < list.GetGroupCount(); ++i) {
        const CCategoryViewTaskGroup* group = list.GetGroup(i);
        if (group->FirstTaskIndex() != next || group->TaskCount() == 0)
            return "group " + std::to_string(i) + " not contiguous";
        next = group->EndIndex();
    }
    if (next > count) return "groups past the entries";
    return {};
}

}  // namespace ZkTorvane::testing
