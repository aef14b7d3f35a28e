/*
 * Counts which registered items of a batch have been called and tells one callback when none is
 * left. Items enter through RegisterItem, are marked by SetItemCalled and leave through
 * UnregisterItem; SetItemCalled, UnregisterItem and TrackAsync end in CheckCompletion, the one
 * place that reports completion. m_calledCount must equal the number of entries in m_items that
 * are marked called, because completion compares it with the map's size. The callback may re-enter
 * the tracker or drop its last outside reference, so the methods that call it hold a reference on
 * the tracker meanwhile.
 */
#include "kernel/batch/BatchCallbackTracker.h"

#include <memory>
#include <new>

namespace ZkTorvane {

HRESULT CBatchCallbackTracker::Create(IBatchCallbackTrackerOwner* owner,
                                      CBatchCallbackTracker** ppTracker) {
    os::ComPtr<CBatchCallbackTracker> tracker = os::ComObject<CBatchCallbackTracker>::Create();
    if (!tracker) return E_FAIL;
    ZK_ASSERT_THREAD(tracker->m_thread);
    tracker->m_owner = owner;
    *ppTracker = tracker.Detach();
    return S_OK;
}

void CBatchCallbackTracker::FinalRelease() {
    ZK_ASSERT_THREAD(m_thread);
    (void)UnregisterAllItem();
    // m_owner is emptied before the call, so the owner is told at most once; after CutOwner there
    // is nobody to tell.
    if (IBatchCallbackTrackerOwner* owner = std::exchange(m_owner, nullptr))
        owner->OnTrackerDestroyed(this);
}

void CBatchCallbackTracker::CutOwner() {
    ZK_ASSERT_THREAD(m_thread);
    m_owner = nullptr;
}

// The cookie table refuses a cookie whose index has since been given to another item; the map then
// supplies the item. The pointer holds until that item is erased, as a map's other entries stay in
// place.
CBatchCallbackTracker::Item* CBatchCallbackTracker::Lookup(uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t payload = 0;
    if (m_cookies.Lookup(cookie, &payload) != 0) return nullptr;
    auto it = m_items.find(cookie);
    return it == m_items.end() ? nullptr : &it->second;
}

// With three items and two called, 2 < 3 keeps the batch open; unregistering the third leaves 2 of
// 2 and completes it. With nothing called, an empty batch stays open too.
void CBatchCallbackTracker::CheckCompletion(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    // Only a tracking tracker completes: after its completion it holds no
    // reference of its own any more to let go.
    if (!m_tracking || m_calledCount == 0 || m_calledCount < m_items.size()) return;
    // Back to idle before the call-out: the callback may track again, or call
    // items, without completing this batch twice.
    m_tracking = false;
    // Moved to a local, the reference lasts until Complete has returned, and the empty member can
    // take a new one if the callback tracks again.
    os::ComPtr<IBatchCallbackTracker> self = std::move(m_trackingSelf);
    if (os::ComPtr<IBatchCallbackTrackerCallback> callback = m_callback)
        (void)callback->Complete(this, result, m_cookie);
}

HRESULT CBatchCallbackTracker::TrackAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_tracking) return E_FAIL;
    m_tracking = true;
    m_trackingSelf = os::ComPtr<IBatchCallbackTracker>(this);
    // The tracking reference may be the last one by the time the calls return.
    os::ComPtr<IBatchCallbackTracker> keep(this);
    // The callback of an earlier batch stays set after its completion, so it is dropped here. A
    // new one without the interface leaves none, and the batch then completes silently.
    m_callback = nullptr;
    m_cookie = 0;
    if (callback && SUCCEEDED(callback->QueryInterface(IBatchCallbackTrackerCallback::kIid,
                                                       m_callback.PutVoid())))
        m_cookie = cookie;
    if (m_callback && m_calledCount > 0) {
        // The cookies are copied first because ItemCalled may register or unregister items, which
        // would upset a walk over m_items itself.
        std::vector<uint32_t> called;
        for (const auto& [itemCookie, item] : m_items)
            if (item.called) called.push_back(itemCookie);
        os::ComPtr<IBatchCallbackTrackerCallback> listener = m_callback;
        for (uint32_t itemCookie : called) (void)listener->ItemCalled(this, m_cookie, itemCookie);
    }
    // If every item was called beforehand, the batch completes here, before TrackAsync returns.
    CheckCompletion(S_OK);
    return S_OK;
}

HRESULT CBatchCallbackTracker::RegisterItem(os::IUnknown* object, uint32_t* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    // A null object is fine as long as the caller takes the cookie; with neither, nobody could
    // ever name the item.
    if (!object && !pCookie) return E_INVALIDARG;
    uint32_t cookie = 0;
    if (m_cookies.Allocate(&cookie, 0) != 0) return E_FAIL;
    Item& item = m_items[cookie];
    item.object = os::ComPtr<os::IUnknown>(object);
    if (pCookie) *pCookie = cookie;
    return S_OK;
}

HRESULT CBatchCallbackTracker::UnregisterItem(uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (cookie == 0) return E_INVALIDARG;
    if (!Lookup(cookie)) return E_FAIL;
    os::ComPtr<IBatchCallbackTracker> keep(this);
    (void)m_cookies.Free(cookie);
    auto it = m_items.find(cookie);
    // A called item leaves the count with it, so that it does not stand in for
    // an uncalled one.
    if (it->second.called) --m_calledCount;
    // Moved out so that the item's references are released at return, when map and count already
    // agree; keep, declared earlier, outlasts them.
    Item gone = std::move(it->second);
    m_items.erase(it);
    // The 1 tells the callback that a removal completed the batch, where a call gives S_OK.
    CheckCompletion(1);
    return S_OK;
}

HRESULT CBatchCallbackTracker::UnregisterAllItem() {
    ZK_ASSERT_THREAD(m_thread);
    // The items are released only at return, after the members are reset. There is no completion
    // check here: a tracking batch goes on tracking.
    std::map<uint32_t, Item> gone;
    gone.swap(m_items);
    for (const auto& entry : gone) (void)m_cookies.Free(entry.first);
    m_calledCount = 0;
    return S_OK;
}

// Compares raw pointers, unlike FindItemsOfObject, which compares COM identity. An object
// registered twice yields its lowest cookie.
HRESULT CBatchCallbackTracker::FindItem(os::IUnknown* object, uint32_t* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (!object || !pCookie) return E_INVALIDARG;
    for (const auto& [cookie, item] : m_items) {
        if (item.object.Get() != object) continue;
        *pCookie = cookie;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CBatchCallbackTracker::FindItems(os::IUnknown* object, uint32_t** pCookies,
                                         uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!object || !pCookies || !pCount) return E_INVALIDARG;
    *pCookies = nullptr;
    *pCount = 0;
    uint32_t cookie = 0;
    if (FAILED(FindItem(object, &cookie))) return S_FALSE;
    auto* cookies = new (std::nothrow) uint32_t[1];
    if (!cookies) return E_OUTOFMEMORY;
    cookies[0] = cookie;
    *pCookies = cookies;
    *pCount = 1;
    return S_OK;
}

// Pairs with the new[] in FindItems.
HRESULT CBatchCallbackTracker::FreeItemArray(uint32_t* cookies) {
    ZK_ASSERT_THREAD(m_thread);
    if (!cookies) return E_INVALIDARG;
    delete[] cookies;
    return S_OK;
}

HRESULT CBatchCallbackTracker::SetItemCalled(uint32_t cookie, os::IUnknown* result, uint32_t first,
                                             uint32_t second) {
    ZK_ASSERT_THREAD(m_thread);
    if (cookie == 0) return E_INVALIDARG;
    Item* item = Lookup(cookie);
    if (!item) return E_FAIL;
    os::ComPtr<IBatchCallbackTracker> keep(this);
    // An item called again counts once: it must not stand in for another.
    if (!item->called) ++m_calledCount;
    // The item is filled in before ItemCalled, so that the callback can already read it through
    // GetItemCalledInfo.
    item->called = 1;
    item->result = os::ComPtr<os::IUnknown>(result);
    item->first = first;
    item->second = second;
    if (os::ComPtr<IBatchCallbackTrackerCallback> callback = m_callback)
        (void)callback->ItemCalled(this, m_cookie, cookie);
    CheckCompletion(S_OK);
    return S_OK;
}

HRESULT CBatchCallbackTracker::GetItemCalledInfo(uint32_t cookie, os::IUnknown** ppResult,
                                                 uint32_t* pFirst, uint32_t* pSecond) {
    ZK_ASSERT_THREAD(m_thread);
    if (cookie == 0) return E_INVALIDARG;
    const Item* item = Lookup(cookie);
    if (!item) return E_FAIL;
    if (!item->called) return S_FALSE;
    // Handed out without a reference: the item keeps its own until it is called again or removed.
    if (ppResult) *ppResult = item->result.Get();
    if (pFirst) *pFirst = item->first;
    if (pSecond) *pSecond = item->second;
    return S_OK;
}

IBatchCallbackTrackerCallback* CBatchCallbackTracker::GetTrackingCallback(uint32_t* pCookie) const {
    ZK_ASSERT_THREAD(m_thread);
    if (pCookie) *pCookie = m_cookie;
    return m_callback.Get();
}

void CBatchCallbackTracker::ClearTrackingCallback() {
    ZK_ASSERT_THREAD(m_thread);
    m_callback = nullptr;
    m_cookie = 0;
}

std::vector<uint32_t> CBatchCallbackTracker::FindItemsOfObject(os::IUnknown* object) const {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<uint32_t> cookies;
    for (const auto& [cookie, item] : m_items)
        if (item.object && os::IsSameObject(item.object.Get(), object)) cookies.push_back(cookie);
    return cookies;
}

}  // namespace ZkTorvane
