// CSingleFormCallback: the caller's object of an operation's single form
// (DestroyTaskAsync's, FindTaskAsync's), which is any object with the form's
// operations in their order after IUnknown's three. It is held and called
// through the pointer the caller gave, never asked for an id of its own, so an
// object that answers only the list form's id, or only IUnknown, hears its
// calls too. Operations declares the form's operations in that order.
// Interface thread.
#pragma once

#include <utility>

#include "platform/com/Com.h"

namespace ZkTorvane {

template <class Operations>
class CSingleFormCallback {
public:
    // object may be null: no call is made then. Holds a reference.
    explicit CSingleFormCallback(os::IUnknown* object) : m_object(object) {}

    // Calls operation on the caller's object; S_OK without one. The object's
    // type is the caller's own, of which only the order of its operations is
    // known, so the sanitizer's check of the static type does not apply.
    template <class... Params, class... Args>
    __attribute__((no_sanitize("vptr"))) HRESULT Call(HRESULT (Operations::*operation)(Params...),
                                                      Args&&... args) const {
        if (!m_object) return S_OK;
        auto* object = reinterpret_cast<Operations*>(m_object.Get());
        return (object->*operation)(std::forward<Args>(args)...);
    }

private:
    os::ComPtr<os::IUnknown> m_object;
};

}  // namespace ZkTorvane
