#include "script/ScriptRegistration.h"

#include <new>

#include "script/EnumTaskScriptMethods.h"
#include "script/TaskMgrScriptMethods.h"
#include "script/TaskScriptMethods.h"
#include "script/TorvaneScriptHolder.h"
#include "script/TorvaneScriptMethods.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

namespace {

os::DllGetClassObjectFn g_classObjectEntry = nullptr;
CTorvaneScriptHolder* g_holder = nullptr;

void MakeKernel(CTorvaneScriptHolder* holder) {
    if (!g_classObjectEntry) return;
    os::ComPtr<os::IClassFactory> factory;
    if (FAILED(g_classObjectEntry(&kTorvaneClassId, &os::IClassFactory::kIid, factory.PutVoid())) ||
        !factory)
        return;
    (void)factory->CreateInstance(nullptr, ITorvane::kIid, holder->KernelOut());
}

}  // namespace

void SetKernelClassObjectEntry(os::DllGetClassObjectFn entry) { g_classObjectEntry = entry; }

void* GetTorvaneScriptObject(void*) {
    if (g_holder) return g_holder;
    g_holder = new (std::nothrow) CTorvaneScriptHolder();
    if (g_holder) MakeKernel(g_holder);
    return g_holder;
}

int32_t RegisterScriptEnvironment(lua_State* env) {
    if (!env) return 1;
    ZKLRT_RegisterGlobalObj(env, {GetTorvaneScriptObject, 0, kTorvaneScriptObjectName,
                                  kTorvaneScriptClassName, kTorvaneScriptMethods, 0});
    ZKLRT_RegisterClass(env, kTaskMgrScriptClassName, kTaskMgrScriptMethods, nullptr, 0);
    ZKLRT_RegisterClass(env, kTaskBasicScriptClassName, kTaskBasicScriptMethods, nullptr, 0);
    ZKLRT_RegisterClass(env, kTaskScriptClassName, kTaskScriptMethods, nullptr, 0);
    ZKLRT_RegisterClass(env, kP2spTaskScriptClassName, kP2spTaskScriptMethods, kTaskScriptClassName,
                        0);
    ZKLRT_RegisterClass(env, kTaskStatusDetailScriptClassName, kTaskStatusDetailScriptMethods,
                        nullptr, 0);
    ZKLRT_RegisterClass(env, kEnumTaskScriptClassName, kEnumTaskScriptMethods, nullptr, 0);
    return 1;
}

int32_t GetTorvaneForCaller(ITorvane** ppKernel) {
    if (!ppKernel) return 0;
    *ppKernel = nullptr;
    auto* holder = static_cast<CTorvaneScriptHolder*>(GetTorvaneScriptObject(nullptr));
    if (!holder || !holder->Kernel()) return 0;
    *ppKernel = os::ComPtr<ITorvane>(holder->Kernel()).Detach();
    return 1;
}

}  // namespace ZkTorvane
