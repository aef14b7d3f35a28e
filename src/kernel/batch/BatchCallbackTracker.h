// CBatchCallbackTracker: the kernel's batch callback tracker. Its items live in
// an ordered map under cookies of its own cookie table; the batch completes once
// every registered item has been called, each item counted once however often
// it is called. Made by the kernel, which is told when the tracker goes until
// the kernel cuts the tie on its own way out. Interface thread; the last
// reference ends it (while tracking it holds one on itself).
//
// States: idle --TrackAsync--> tracking --completion check passes--> idle
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/CookieTable.h"
#include "kernel/BatchCallbackTrackerInterfaces.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CBatchCallbackTracker;

// What the tracker needs of the kernel: to be forgotten when it goes.
class IBatchCallbackTrackerOwner {
public:
    // The tracker is being destroyed. Interface thread.
    virtual void OnTrackerDestroyed(CBatchCallbackTracker* tracker) = 0;

protected:
    ~IBatchCallbackTrackerOwner() = default;
};

class CBatchCallbackTracker : public IBatchCallbackTracker {
public:
    using Interfaces = os::InterfaceMap<IBatchCallbackTracker>;

    // *ppTracker = a new tracker with one reference, registered with owner
    // (null: none). S_OK; E_FAIL when it cannot be made. Interface thread.
    [[nodiscard]] static HRESULT Create(IBatchCallbackTrackerOwner* owner,
                                        CBatchCallbackTracker** ppTracker);

    HRESULT TrackAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT RegisterItem(os::IUnknown* object, uint32_t* pCookie) override;
    HRESULT UnregisterItem(uint32_t cookie) override;
    HRESULT UnregisterAllItem() override;
    HRESULT FindItem(os::IUnknown* object, uint32_t* pCookie) override;
    HRESULT FindItems(os::IUnknown* object, uint32_t** pCookies, uint32_t* pCount) override;
    HRESULT FreeItemArray(uint32_t* cookies) override;
    HRESULT SetItemCalled(uint32_t cookie, os::IUnknown* result, uint32_t first,
                          uint32_t second) override;
    HRESULT GetItemCalledInfo(uint32_t cookie, os::IUnknown** ppResult, uint32_t* pFirst,
                              uint32_t* pSecond) override;

    // For the kernel. The tracking callback (null when none) and, when pCookie
    // is given, its cookie. Interface thread.
    IBatchCallbackTrackerCallback* GetTrackingCallback(uint32_t* pCookie = nullptr) const;
    // Drops the tracking callback and its cookie; tracking goes on silently.
    // Interface thread.
    void ClearTrackingCallback();
    // The cookies, in cookie order, of every item whose object is the same
    // object as object (COM identity). Interface thread.
    std::vector<uint32_t> FindItemsOfObject(os::IUnknown* object) const;
    // The kernel is going: the tracker no longer tells it of its end. Interface
    // thread.
    void CutOwner();

    // UnregisterAllItem, then the owner forgets the tracker.
    void FinalRelease();

protected:
    CBatchCallbackTracker() = default;
    ~CBatchCallbackTracker() = default;
    CBatchCallbackTracker(const CBatchCallbackTracker&) = delete;
    CBatchCallbackTracker& operator=(const CBatchCallbackTracker&) = delete;

private:
    struct Item {
        os::ComPtr<os::IUnknown> object;
        uint32_t called = 0;
        os::ComPtr<os::IUnknown> result;
        uint32_t first = 0;
        uint32_t second = 0;
    };

    // The item of a registered cookie, else null.
    Item* Lookup(uint32_t cookie);
    // While tracking, once at least one item is called and every registered
    // item is: Complete(result) when a callback listens, back to idle, and the
    // tracking reference let go.
    void CheckCompletion(HRESULT result);

    IBatchCallbackTrackerOwner* m_owner GUARDED_BY(m_thread) = nullptr;
    os::ComPtr<IBatchCallbackTrackerCallback> m_callback GUARDED_BY(m_thread);
    uint32_t m_cookie GUARDED_BY(m_thread) = 0;
    std::map<uint32_t, Item> m_items GUARDED_BY(m_thread);
    zk::win32::CCookieTable m_cookies;
    // How many registered items are called.
    uint32_t m_calledCount GUARDED_BY(m_thread) = 0;
    bool m_tracking GUARDED_BY(m_thread) = false;
    // The reference TrackAsync takes, let go at completion.
    os::ComPtr<IBatchCallbackTracker> m_trackingSelf GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
