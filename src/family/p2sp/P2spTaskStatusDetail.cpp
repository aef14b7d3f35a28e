/*
 * Makes a status detail straight into the caller's pointer and turns an empty result into
 * E_OUTOFMEMORY.
 */
#include "family/p2sp/P2spTaskStatusDetail.h"

#include <new>

namespace ZkTorvane {

HRESULT CP2spTaskStatusDetail::Create(os::ComPtr<CP2spTaskStatusDetail>* ppDetail) {
    if (!ppDetail) return E_INVALIDARG;
    *ppDetail = os::ComObject<CP2spTaskStatusDetail>::Create();
    return *ppDetail ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ZkTorvane
