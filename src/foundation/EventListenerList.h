// CEventListenerList<I>: the listeners of one listener interface I of one event
// source, in the order of attachment, each held with one reference and present
// at most once (by COM identity). Firing calls one event operation on every
// listener of a snapshot taken first, so a listener may attach, detach or raise
// further events from inside an event. Owned by its source for the source's
// whole life; touched on the interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

template <class I>
class CEventListenerList final {
public:
    CEventListenerList() = default;
    ~CEventListenerList() { ReleaseListeners(); }
    CEventListenerList(const CEventListenerList&) = delete;
    CEventListenerList& operator=(const CEventListenerList&) = delete;

    // 1 when object answers I, whether it is added now or was there already; 0
    // for null or an object without I. Interface thread.
    int Attach(os::IUnknown* object) {
        ZK_ASSERT_THREAD(m_thread);
        Entry entry;
        if (!Query(object, &entry)) return 0;
        for (const Entry& e : m_listeners) {
            if (e.identity == entry.identity) return 1;
        }
        m_listeners.push_back(std::move(entry));
        return 1;
    }
    // 1 when object answers I, whether or not it was attached (then it is taken
    // off, the others keeping their order); 0 for null or an object without I.
    // Interface thread.
    int Detach(os::IUnknown* object) {
        ZK_ASSERT_THREAD(m_thread);
        Entry entry;
        if (!Query(object, &entry)) return 0;
        for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
            if (it->identity != entry.identity) continue;
            // Moved out first: its release may call back into this list.
            Entry gone = std::move(*it);
            m_listeners.erase(it);
            break;
        }
        return 1;
    }
    // Releases every listener, leaving the list empty. Interface thread.
    void ReleaseListeners() {
        ZK_ASSERT_THREAD(m_thread);
        std::vector<Entry> gone;
        gone.swap(m_listeners);
    }
    size_t GetCount() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_listeners.size();
    }

    // Calls visit(I*) on each listener of a snapshot of the list, in order.
    // Interface thread.
    template <class Visit>
    void ForEach(Visit&& visit) {
        ZK_ASSERT_THREAD(m_thread);
        const size_t count = m_listeners.size();
        if (count <= kInlineSnapshot) {
            // Most lists hold a few listeners: no allocation per event for them.
            std::array<os::ComPtr<I>, kInlineSnapshot> snapshot;
            for (size_t i = 0; i < count; ++i) snapshot[i] = m_listeners[i].listener;
            for (size_t i = 0; i < count; ++i) visit(snapshot[i].Get());
            return;
        }
        std::vector<os::ComPtr<I>> snapshot;
        snapshot.reserve(count);
        for (const Entry& e : m_listeners) snapshot.push_back(e.listener);
        for (const os::ComPtr<I>& listener : snapshot) visit(listener.Get());
    }
    // Raises the event with args on every listener; their answers are ignored.
    // S_OK. Interface thread.
    template <class... Params, class... Args>
    HRESULT Fire(HRESULT (I::*event)(Params...), Args&&... args) {
        ForEach([&](I* listener) { (void)(listener->*event)(args...); });
        return S_OK;
    }

private:
    static constexpr size_t kInlineSnapshot = 8;

    struct Entry {
        os::ComPtr<I> listener;
        // The listener's IUnknown, for identity only: valid while it is held.
        os::IUnknown* identity = nullptr;
    };

    // The object's I and identity in *pEntry; false for null or without I.
    static bool Query(os::IUnknown* object, Entry* pEntry) {
        if (!object || FAILED(object->QueryInterface(I::kIid, pEntry->listener.PutVoid())) ||
            !pEntry->listener)
            return false;
        os::ComPtr<os::IUnknown> identity;
        if (FAILED(object->QueryInterface(os::IUnknown::kIid, identity.PutVoid()))) return false;
        pEntry->identity = identity.Get();
        return true;
    }

    std::vector<Entry> m_listeners GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
