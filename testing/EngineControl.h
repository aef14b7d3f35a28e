// The engine's te_ctl_* test control, resolved from the library CDownloadInterface
// loaded (the kernel never links the engine). Header-only, so that zk_testing
// needs no engine: only tests that link zk_engine include it. Interface thread.
#pragma once

#include <string_view>

#include "engine/DownloadInterface.h"
#include "platform/Module.h"
#include "transfer_engine_control.h"

namespace zk::testing {

struct EngineControl {
#define ZK_ENGINE_CONTROL_ENTRY(name) decltype(&::name) name = nullptr;
    TE_CTL_FOR_EACH_FUNCTION(ZK_ENGINE_CONTROL_ENTRY)
#undef ZK_ENGINE_CONTROL_ENTRY

    // Loads the engine from the module folder and resolves every control function.
    bool Load() {
        if (!ZkTorvane::CDownloadInterface::Load()) return false;
        os::HMODULE module = ZkTorvane::CDownloadInterface::GetModule();
        bool all = true;
#define ZK_ENGINE_CONTROL_RESOLVE(name)                                         \
    name = reinterpret_cast<decltype(name)>(os::GetProcAddress(module, #name)); \
    all = all && name != nullptr;
        TE_CTL_FOR_EACH_FUNCTION(ZK_ENGINE_CONTROL_RESOLVE)
#undef ZK_ENGINE_CONTROL_RESOLVE
        return all;
    }

    // A fresh engine, initialised as the kernel's start initialises it (a
    // reset leaves it refusing every call until init_u). False when the reset
    // was refused or init_u failed.
    bool ResetInitialised() {
        if (te_ctl_reset() != 1) return false;
        const te_proxy_record config{};
        return ZkTorvane::CDownloadInterface::Functions().init_u(&config) == TE_OK;
    }

    // A new P2SP engine task for url, saved as folder/name; TE_NO_ENGINE_TASK when
    // the engine refuses it.
    static te_task_id NewP2spTask(std::u16string_view url = u"http://host/file.bin",
                                  std::u16string_view folder = u"/downloads",
                                  std::u16string_view name = u"file.bin",
                                  uint32_t codePage = 0xFFFFFFFF) {
        te_task_id id = TE_NO_ENGINE_TASK;
        const int32_t answer = ZkTorvane::CDownloadInterface::Functions().create_new_task_u(
            url.data(), uint32_t(url.size()), codePage, nullptr, 0, 0xFFFFFFFF, nullptr, 0,
            folder.data(), uint32_t(folder.size()), name.data(), uint32_t(name.size()), &id);
        return answer == TE_OK ? id : TE_NO_ENGINE_TASK;
    }
};

}  // namespace zk::testing
