/*
 * Decides identity by asking both pointers for IUnknown, since the interfaces of one object can
 * lie at different addresses.
 */
#include "platform/com/Com.h"

namespace os {

bool IsSameObject(IUnknown* a, IUnknown* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    ComPtr<IUnknown> ua;
    ComPtr<IUnknown> ub;
    if (FAILED(a->QueryInterface(IUnknown::kIid, ua.PutVoid()))) return false;
    if (FAILED(b->QueryInterface(IUnknown::kIid, ub.PutVoid()))) return false;
    return ua.Get() == ub.Get();
}

}  // namespace os
