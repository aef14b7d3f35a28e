// What the module's two script entry points do: registering the global object
// and the script classes in a script environment, and handing the one kernel
// object of the process to in-process callers. The kernel is made once, on
// first use, through the module's own class-object entry. Interface thread.
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "kernel/TorvaneInterfaces.h"
#include "platform/com/Dispatch.h"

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

// Registers the global object and the script classes in env (nothing for a
// null env). 1.
int32_t RegisterScriptEnvironment(lua_State* env);

// 1 and the kernel with a reference for the caller in *ppKernel; 0 (and null)
// when there is none, or for a null ppKernel (which makes nothing).
int32_t GetTorvaneForCaller(ITorvane** ppKernel);

}  // namespace ZkTorvane
