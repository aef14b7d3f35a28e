// The module's four entry points, the only symbols libtorvane.so exports (its
// version script keeps everything else local).
#include "kernel/ModuleObject.h"
#include "kernel/TorvaneInterfaces.h"
#include "module/TorvaneClassFactory.h"
#include "platform/com/Com.h"

using ZkTorvane::CModuleObject;
using ZkTorvane::CTorvaneClassFactory;

#define ZK_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// The factory of the kernel object's class, answering iid in *ppv.
ZK_MODULE_EXPORT HRESULT DllGetClassObject(const os::CLSID* clsid, const os::IID* iid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!clsid || !iid) return E_INVALIDARG;
    if (*clsid != ZkTorvane::kTorvaneClassId) return os::CLASS_E_CLASSNOTAVAILABLE;
    os::ComPtr<CTorvaneClassFactory> factory = os::ComObject<CTorvaneClassFactory>::Create();
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(*iid, ppv);
}

// S_OK once no kernel or factory lives and no factory lock is held. Any thread.
ZK_MODULE_EXPORT HRESULT DllCanUnloadNow() {
    return CModuleObject::GetLiveCount() != 0 || CTorvaneClassFactory::IsLocked() ? S_FALSE : S_OK;
}

// The module keeps no registration: both answer S_OK.
ZK_MODULE_EXPORT HRESULT DllRegisterServer() { return S_OK; }
ZK_MODULE_EXPORT HRESULT DllUnregisterServer() { return S_OK; }
