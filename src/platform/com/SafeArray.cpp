#include "platform/com/SafeArray.h"

#include <cstdlib>
#include <new>

namespace os {

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t count) {
    if (vt != VT_UI1) return nullptr;
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!array) return nullptr;
    // One extra byte so that an empty array still has data to point to.
    array->pvData = std::calloc(static_cast<size_t>(count) + 1, 1);
    if (!array->pvData) {
        std::free(array);
        return nullptr;
    }
    array->cDims = 1;
    array->cbElements = 1;
    array->rgsabound[0].cElements = count;
    array->rgsabound[0].lLbound = lowerBound;
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (!array) return S_OK;
    std::free(array->pvData);
    std::free(array);
    return S_OK;
}

}  // namespace os
