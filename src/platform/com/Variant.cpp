/*
 * Manages what a VARIANT owns: a string for VT_BSTR, a reference for VT_DISPATCH and VT_UNKNOWN,
 * nothing for the other known types. Clearing and copying both check the type first, because it
 * decides how the union is read.
 */
#include "platform/com/Variant.h"

namespace os {
namespace {

bool IsKnown(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R8:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_UNKNOWN:
        case VT_I1:
        case VT_UI1:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
            return true;
        default:
            return false;
    }
}

}  // namespace

void VariantInit(VARIANT* v) {
    v->vt = VT_EMPTY;
    v->reserved1 = v->reserved2 = v->reserved3 = 0;
    // Zeroes the eight bytes that the numbers and pointers share.
    v->ullVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_POINTER;
    if (!IsKnown(v->vt)) return DISP_E_BADVARTYPE;
    if (v->vt == VT_BSTR) {
        SysFreeString(v->bstrVal);
    } else if (v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) {
        // Adopting the reference into a ComPtr drops it.
        ComPtr<IUnknown>::Adopt(v->punkVal);
    }
    // Forgets the freed pointer, so a second clear has nothing to release.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_POINTER;
    // Clearing dest would otherwise free the very string or reference about to be copied.
    if (dest == src) return S_OK;
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    if (!IsKnown(src->vt)) return DISP_E_BADVARTYPE;
    // Built aside, so a failed string allocation leaves dest VT_EMPTY rather than sharing src's
    // pointer.
    VARIANT copy = *src;
    if (src->vt == VT_BSTR && src->bstrVal) {
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) {
        // A new reference of the copy's own, handed into the union.
        copy.punkVal = ComPtr<IUnknown>(src->punkVal).Detach();
    }
    *dest = copy;
    return S_OK;
}

}  // namespace os
