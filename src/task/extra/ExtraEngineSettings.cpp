/*
 * Passes an extra's settings on to its engine task. ApplyExtraSettingsToEngine runs the steps in a
 * fixed order, and a failed step does not stop the later ones; Keep records the first failure as
 * the answer. The single-setting functions can also be called alone, and the idle statuses hold
 * back both the socket-connect data and the play-dispatch strategy.
 */
#include "task/extra/ExtraEngineSettings.h"

#include <optional>

#include <openssl/crypto.h>

#include "engine/DownloadInterface.h"
#include "engine/EngineProxy.h"
#include "platform/text/Text.h"

namespace ZkTorvane {

namespace {

HRESULT FromEngine(int32_t r) { return r == 0 ? S_OK : E_FAIL; }

// The first failure of a chain of steps.
void Keep(HRESULT step, HRESULT* pFirst) {
    // Later failures do not replace an earlier one, and a later success does not clear it.
    if (FAILED(step) && SUCCEEDED(*pFirst)) *pFirst = step;
}

}  // namespace

uint32_t EngineTaskType(uint32_t specialType, bool background) {
    if (specialType != 0xFFFFFFFF) return specialType;
    return background ? kEngineTypeBackground : kEngineTypeDefault;
}

bool IsSettingsIdleStatus(uint32_t status) {
    return status == 0 || status == 1 || status == 3 || status == 6 || status == 9;
}

HRESULT ApplySpecialTypeToEngine(uint32_t specialType, bool background, int32_t engineTaskId) {
    if (engineTaskId == NoEngineTask) return S_OK;
    return FromEngine(CallEngine<&EngineFunctionTable::set_task_type>(
        engineTaskId, EngineTaskType(specialType, background)));
}

HRESULT ApplyResourceSearchSwitch(int32_t engineTaskId, uint32_t kind, uint32_t value) {
    // The flag is inverted: value says whether the kind is forbidden, while the engine's last
    // argument says whether it is searched. A forbidden source arrives as 1 and is passed on as 0.
    return FromEngine(CallEngine<&EngineFunctionTable::switch_p2p_search_some_kind_of_res>(
        engineTaskId, 0u, kind, value == 0 ? 1u : 0u));
}

HRESULT ApplyPlayDispatch(bool on, uint32_t status, int32_t engineTaskId) {
    if (engineTaskId == NoEngineTask || IsSettingsIdleStatus(status)) return S_OK;
    return FromEngine(
        CallEngine<&EngineFunctionTable::set_dispatch_strategy>(engineTaskId, on ? 1u : 0u));
}

HRESULT ApplyExtraSettingsToEngine(const ExtraEngineSettings& settings, int32_t engineTaskId) {
    HRESULT first = S_OK;
    if (settings.proxies) Keep(ApplyAllProtocolProxies(*settings.proxies, engineTaskId), &first);
    Keep(ApplySpecialTypeToEngine(settings.specialType, settings.background, engineTaskId), &first);
    // Needs all three: an engine task, a record and a status that is not idle. Otherwise the step
    // is skipped and does not count as a failure.
    if (engineTaskId != NoEngineTask && settings.socketConnect &&
        !IsSettingsIdleStatus(settings.status)) {
        Keep(FromEngine(CallEngine<&EngineFunctionTable::set_addition_info>(
                 engineTaskId, settings.socketConnect, settings.socketConnectBytes.data(),
                 static_cast<uint32_t>(settings.socketConnectBytes.size()))),
             &first);
    }
    for (const auto& [type, forbidden] : settings.forbiddenSources) {
        // Source types above 4 are passed over without an error, and so is every source when the
        // family supplied no switch.
        if (type > 4 || !settings.applyResourceSearchSwitch) continue;
        Keep(settings.applyResourceSearchSwitch(engineTaskId, type, forbidden ? 1u : 0u), &first);
    }
    Keep(ApplyAccelerationToken(settings.accelerationToken, engineTaskId), &first);
    return first;
}

HRESULT ApplyAccelerationToken(std::u16string_view token, int32_t engineTaskId) {
    if (token.empty()) return S_OK;
    if (engineTaskId == NoEngineTask) return E_FAIL;
    std::string bytes = os::ToCodePage(os::kCpAcp, token).value_or(std::string());
    const HRESULT hr = FromEngine(CallEngine<&EngineFunctionTable::accelerate_task>(
        engineTaskId, bytes.data(), static_cast<uint32_t>(bytes.size())));
    // Wipes the converted token once the engine call is over, whether it succeeded or not.
    // OPENSSL_cleanse is used because a plain memset on a dying buffer may be optimised away. The
    // caller's UTF-16 token is not touched.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return hr;
}

}  // namespace ZkTorvane
