// One-dimensional arrays of bytes handed out by objects that save data
// (SAFEARRAY of VT_UI1): allocated by the callee, destroyed by the caller.
#pragma once

#include <cstdint>

#include "platform/base/Result.h"
#include "platform/com/Variant.h"

namespace os {

struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

// A zero-filled vector of count elements of type vt (VT_UI1 only); null for any
// other type or when memory is short.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t count);
// Frees the array and its data; S_OK for null.
HRESULT SafeArrayDestroy(SAFEARRAY* array);

}  // namespace os
