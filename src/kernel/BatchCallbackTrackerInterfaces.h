// IBatchCallbackTracker: lets a caller wait for a batch of asynchronous calls.
// It registers one item per call (a cookie each), marks items called as their
// results arrive, and tells its tracking callback of every called item and,
// once every registered item has been called, that the batch is complete.
// Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

struct IBatchCallbackTracker;

// The tracking callback given to TrackAsync.
struct IBatchCallbackTrackerCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("9294D2A6-D515-4DE3-AD8D-9EA28724DE19");

    // The item of itemCookie was set called while cookie's tracking listens.
    virtual HRESULT ItemCalled(IBatchCallbackTracker* tracker, uint32_t cookie,
                               uint32_t itemCookie) = 0;
    // Every registered item has been called: result 0 after TrackAsync or
    // SetItemCalled, 1 after UnregisterItem.
    virtual HRESULT Complete(IBatchCallbackTracker* tracker, HRESULT result, uint32_t cookie) = 0;

protected:
    ~IBatchCallbackTrackerCallback() = default;
};

struct IBatchCallbackTracker : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("45DA9475-568A-461E-80AD-F04888E34A4C");

    // Starts tracking with callback (null: none) and cookie, the tracker holding
    // itself until the batch completes; the items already called are reported
    // at once, and so is the completion when it is already due. S_OK; E_FAIL
    // while already tracking.
    virtual HRESULT TrackAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // Registers an item for object (may be null) and hands out its cookie when
    // pCookie is given. S_OK; E_INVALIDARG when both are null; E_FAIL when no
    // cookie is left.
    virtual HRESULT RegisterItem(os::IUnknown* object, uint32_t* pCookie) = 0;
    // S_OK; E_INVALIDARG for 0; E_FAIL for a cookie not registered (stale or
    // unknown).
    virtual HRESULT UnregisterItem(uint32_t cookie) = 0;
    // Drops every item without a callback. S_OK.
    virtual HRESULT UnregisterAllItem() = 0;
    // *pCookie = the first item registered for that very pointer. S_OK;
    // E_INVALIDARG for a null argument; E_FAIL when none.
    virtual HRESULT FindItem(os::IUnknown* object, uint32_t* pCookie) = 0;
    // *pCookies = a one-element array (freed with FreeItemArray) with the first
    // item registered for that very pointer, *pCount = 1. S_OK; S_FALSE (null,
    // 0) when none; E_INVALIDARG for a null argument.
    virtual HRESULT FindItems(os::IUnknown* object, uint32_t** pCookies, uint32_t* pCount) = 0;
    // Frees an array FindItems handed out. S_OK; E_INVALIDARG for null.
    virtual HRESULT FreeItemArray(uint32_t* cookies) = 0;
    // Marks the item called with result (kept with a reference) and the two
    // values, replacing what an earlier call stored. S_OK; E_INVALIDARG for 0;
    // E_FAIL for a cookie not registered.
    virtual HRESULT SetItemCalled(uint32_t cookie, os::IUnknown* result, uint32_t first,
                                  uint32_t second) = 0;
    // The stored result (no reference added) and values; each out pointer may be
    // null. S_OK; S_FALSE, the outputs untouched, while the item is not called;
    // E_INVALIDARG for 0; E_FAIL for a cookie not registered.
    virtual HRESULT GetItemCalledInfo(uint32_t cookie, os::IUnknown** ppResult, uint32_t* pFirst,
                                      uint32_t* pSecond) = 0;

protected:
    ~IBatchCallbackTracker() = default;
};

}  // namespace ZkTorvane
