// What a task extra gives a new engine task, in this order: every protocol
// proxy, the task type, the socket-connect data, the forbidden resource-search
// sources and the acceleration token; and the play-dispatch strategy. The
// extra fills the values; these calls only pass them on. Interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "foundation/links/ProtocolProxyList.h"
#include "platform/base/Result.h"
#include "transfer_engine.h"

namespace ZkTorvane {

constexpr uint32_t kEngineTypeBackground = 0x80000000;
constexpr uint32_t kEngineTypeDefault = 0x3FFFFFFF;

// {source type, forbidden} of ForbidResourceSearchSource.
using ForbiddenSearchSource = std::pair<uint32_t, bool>;

struct ExtraEngineSettings {
    const CProtocolProxyList* proxies = nullptr;
    uint32_t specialType = 0xFFFFFFFF;  // -1: the engine's default for the task
    bool background = false;
    uint32_t status = 0;  // the task's TaskStatus
    const te_socket_connect_record* socketConnect = nullptr;
    std::span<const uint8_t> socketConnectBytes;
    std::span<const ForbiddenSearchSource> forbiddenSources;
    std::u16string_view accelerationToken;
    // The family's resource-search switch (engine task, kind, value).
    std::function<HRESULT(int32_t, uint32_t, uint32_t)> applyResourceSearchSwitch;
};

// The engine type of a special type: itself, or for -1 the background or
// default type.
uint32_t EngineTaskType(uint32_t specialType, bool background);
// True in the statuses in which the engine task takes no dispatch or
// socket-connect settings (Unknown, StandBy, StartWaiting, StopPending, Failed).
bool IsSettingsIdleStatus(uint32_t status);

// Gives the engine task every setting in the order above; each step runs and
// the first failure is answered (E_FAIL for an engine refusal; a token without
// an engine task fails). Without an engine task only the proxy step's S_OK and
// the token's failure remain. Interface thread.
[[nodiscard]] HRESULT ApplyExtraSettingsToEngine(const ExtraEngineSettings& settings,
                                                 int32_t engineTaskId);
// accelerate_task with the token in the ANSI code page; nothing for an empty
// token, E_FAIL without an engine task or for an engine refusal. Interface thread.
[[nodiscard]] HRESULT ApplyAccelerationToken(std::u16string_view token, int32_t engineTaskId);
// set_task_type for the special type; nothing without an engine task.
// Interface thread.
[[nodiscard]] HRESULT ApplySpecialTypeToEngine(uint32_t specialType, bool background,
                                               int32_t engineTaskId);
// The eD2k and P2SP body of the resource-search switch: value 0 switches the
// kind on. Interface thread.
[[nodiscard]] HRESULT ApplyResourceSearchSwitch(int32_t engineTaskId, uint32_t kind,
                                                uint32_t value);
// set_dispatch_strategy (1 on, 0 off), skipped without an engine task and in
// the idle statuses. Interface thread.
[[nodiscard]] HRESULT ApplyPlayDispatch(bool on, uint32_t status, int32_t engineTaskId);

}  // namespace ZkTorvane
