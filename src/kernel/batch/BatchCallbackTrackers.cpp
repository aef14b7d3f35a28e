/*
 * Tracks the trackers by plain pointer: each one is created with this object as its owner, entered
 * in a set, and taken out again when OnTrackerDestroyed reports it gone. The set holds no
 * reference, so a tracker lives as long as its users keep it. Calls come from one thread, which
 * every method after the constructor asserts.
 */
#include "kernel/batch/BatchCallbackTrackers.h"

#include <vector>

#include "foundation/command/CommandProcessor.h"

namespace ZkTorvane {

CBatchCallbackTrackers::CBatchCallbackTrackers(CCommandProcessor* executor)
    : m_executor(executor) {}

CBatchCallbackTrackers::~CBatchCallbackTrackers() {
    ZK_ASSERT_THREAD(m_thread);
    for (CBatchCallbackTracker* tracker : m_trackers) tracker->CutOwner();
}

HRESULT CBatchCallbackTrackers::CreateBatchCallbackTracker(IBatchCallbackTracker** ppTracker) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppTracker || *ppTracker) return E_INVALIDARG;
    os::ComPtr<CBatchCallbackTracker> tracker;
    HRESULT hr = CBatchCallbackTracker::Create(this, tracker.Put());
    if (FAILED(hr)) return hr;
    // No reference is taken here: the one made by Create leaves through ppTracker.
    m_trackers.insert(tracker.Get());
    *ppTracker = tracker.Detach();
    return S_OK;
}

HRESULT CBatchCallbackTrackers::ReleaseBatchCallbackTracker(os::IUnknown* callback) {
    ZK_ASSERT_THREAD(m_thread);
    if (!callback) return E_INVALIDARG;
    // Held while they are worked on: unregistering an item may let go of the
    // last reference to a tracker, which then leaves the set.
    std::vector<os::ComPtr<CBatchCallbackTracker>> trackers;
    for (CBatchCallbackTracker* tracker : m_trackers) trackers.emplace_back(tracker);
    for (const os::ComPtr<CBatchCallbackTracker>& tracker : trackers) {
        if (tracker->GetTrackingCallback() &&
            os::IsSameObject(tracker->GetTrackingCallback(), callback))
            tracker->ClearTrackingCallback();
        for (uint32_t cookie : tracker->FindItemsOfObject(callback))
            (void)tracker->UnregisterItem(cookie);
    }
    // The result speaks of commands alone: a callback found in a tracker but bound to no command
    // still gives S_FALSE.
    return m_executor->CancelCommands(callback) ? S_OK : S_FALSE;
}

size_t CBatchCallbackTrackers::GetCount() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_trackers.size();
}

void CBatchCallbackTrackers::OnTrackerDestroyed(CBatchCallbackTracker* tracker) {
    ZK_ASSERT_THREAD(m_thread);
    m_trackers.erase(tracker);
}

}  // namespace ZkTorvane
