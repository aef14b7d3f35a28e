/*
 * Makes kernel objects on request and counts server locks in one process-wide atomic, shared by
 * all factories.
 */
#include "module/TorvaneClassFactory.h"

#include <atomic>
#include <memory>

#include "category/CategoryMgr.h"
#include "kernel/torvane/Torvane.h"

namespace ZkTorvane {
namespace {

std::atomic<int> g_locks{0};

std::unique_ptr<IKernelCategoryMgr> MakeCategoryMgr(os::IUnknown* outer,
                                                    ITorvaneCategoryOwner* owner) {
    return CCategoryMgr::Create(outer, owner);
}

}  // namespace

HRESULT CTorvaneClassFactory::CreateInstance(os::IUnknown* outer, const os::IID& iid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return os::CLASS_E_NOAGGREGATION;
    // This reference is dropped on return, so the kernel lives on only through the one a
    // successful QueryInterface hands the caller; an unsupported iid destroys it again.
    os::ComPtr<CTorvane> kernel = os::ComObject<CTorvane>::Create(&MakeCategoryMgr);
    if (!kernel) return E_OUTOFMEMORY;
    return static_cast<ITorvane*>(kernel.Get())->QueryInterface(iid, ppv);
}

HRESULT CTorvaneClassFactory::LockServer(bool lock) {
    g_locks += lock ? 1 : -1;
    return S_OK;
}

bool CTorvaneClassFactory::IsLocked() { return g_locks.load() > 0; }

}  // namespace ZkTorvane
