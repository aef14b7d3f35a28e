// An event sink embedded in its holder: it answers its interface map, and its
// AddRef and Release do nothing (they answer 0), since the holder owns it and
// outlives every kernel list that holds it. Interface thread.
#pragma once

#include <utility>

#include "platform/com/Com.h"

namespace ZkTorvane {

template <class T>
class CEmbeddedSink final : public T {
public:
    template <class... Args>
    explicit CEmbeddedSink(Args&&... args) : T(std::forward<Args>(args)...) {}

    HRESULT QueryInterface(const os::IID& iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = T::Interfaces::Find(static_cast<T*>(this), iid);
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }

    // The face the kernel's AttachEvent is offered.
    os::IUnknown* Listener() { return T::Interfaces::Identity(static_cast<T*>(this)); }
};

// visit(sink, sink.Listener()) for each of a holder's embedded sinks, in order.
template <class Visit, class... Sinks>
void VisitSinks(Visit& visit, Sinks&... sinks) {
    (visit(sinks, sinks.Listener()), ...);
}

}  // namespace ZkTorvane
