// What the module's two script entry points do: registering the global object
// and the script classes in a script environment, and handing the one kernel
// object of the process to in-process callers. The kernel is made once, on
// first use, through the module's own class-object entry. Interface thread.
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "kernel/TorvaneInterfaces.h"
#include "platform/com/Dispatch.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

class CTorvaneScriptHolder;

// The entry the kernel object is made through. REQUIRES: set before the first
// registration or hand-out.
void SetKernelClassObjectEntry(os::DllGetClassObjectFn entry);

// The process's kernel holder, made with its kernel on the first call (a
// kernel that could not be made leaves it without one, and is not asked for
// again); null only when the holder could not be allocated. The argument is
// ignored: this is the global object's getter.
void* GetTorvaneScriptObject(void* unused);

// The two runtime calls registration makes, so that a test can record them.
struct ScriptRegistrationCalls {
    int (*registerGlobalObject)(ZKLRT_Env env, ZKLRT_GlobalObject object);
    int (*registerClass)(ZKLRT_Env env, const char* className, const ZKLRT_Method* methods,
                         const char* parentClassName, uintptr_t reserved);
};

// Registers the global object and then every script class, in a fixed order,
// in env through the runtime (nothing for a null env). A class may come
// before its parent: the runtime links parents by name. 1.
int32_t RegisterScriptEnvironment(lua_State* env);
// The same through calls.
int32_t RegisterScriptEnvironment(lua_State* env, const ScriptRegistrationCalls& calls);

// 1 and the kernel with a reference for the caller in *ppKernel; 0 (and null)
// when there is none, or for a null ppKernel (which makes nothing).
int32_t GetTorvaneForCaller(ITorvane** ppKernel);

}  // namespace ZkTorvane
