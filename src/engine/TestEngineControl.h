// For tests only: the engine's te_ctl_* test control, resolved from the library
// CDownloadInterface loaded (the kernel never links the engine). Interface thread.
#pragma once

#include "engine/DownloadInterface.h"
#include "platform/Module.h"
#include "transfer_engine_control.h"

namespace ZkTorvane {

struct TestEngineControl {
#define ZK_ENGINE_CONTROL_ENTRY(name) decltype(&::name) name = nullptr;
    TE_CTL_FOR_EACH_FUNCTION(ZK_ENGINE_CONTROL_ENTRY)
#undef ZK_ENGINE_CONTROL_ENTRY

    // Loads the engine from the module folder and resolves every control function.
    bool Load() {
        if (!CDownloadInterface::Load()) return false;
        os::HMODULE module = CDownloadInterface::GetModule();
        bool all = true;
#define ZK_ENGINE_CONTROL_RESOLVE(name)                                                  \
    name = reinterpret_cast<decltype(name)>(os::GetProcAddress(module, #name));          \
    all = all && name != nullptr;
        TE_CTL_FOR_EACH_FUNCTION(ZK_ENGINE_CONTROL_RESOLVE)
#undef ZK_ENGINE_CONTROL_RESOLVE
        return all;
    }
};

}  // namespace ZkTorvane
