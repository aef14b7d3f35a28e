// The module's six entry points, the only symbols libtorvane.so exports (its
// version script keeps everything else local): the four of a COM module and
// the two through which a script host reaches the kernel.
#include "kernel/TorvaneInterfaces.h"
#include "kernel/torvane/ModuleObject.h"
#include "module/TorvaneClassFactory.h"
#include "platform/com/Com.h"
#include "script/ScriptRegistration.h"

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

// Registers the global object and the script classes in the host's script
// environment (its main state; null registers nothing). 1.
ZK_MODULE_EXPORT int32_t ZK_TVLH_RegisterToEnv(lua_State* env) {
    ZkTorvane::SetKernelClassObjectEntry(&DllGetClassObject);
    return ZkTorvane::RegisterScriptEnvironment(env);
}

// 1 and the process's one kernel with a reference for the caller; 0 (and null)
// when it could not be made or ppKernel is null.
ZK_MODULE_EXPORT int32_t ZK_TVLH_GetTorvane(ZkTorvane::ITorvane** ppKernel) {
    ZkTorvane::SetKernelClassObjectEntry(&DllGetClassObject);
    return ZkTorvane::GetTorvaneForCaller(ppKernel);
}
