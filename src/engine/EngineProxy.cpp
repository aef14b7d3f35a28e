/*
 * Copies proxy settings into the engine's fixed-size record and sets them on an engine task, one
 * protocol kind at a time. ApplyAllProtocolProxies turns each kind into a one-bit flag for
 * ApplyProtocolProxy, which looks up the proxy, converts it and calls the engine.
 */
#include "engine/EngineProxy.h"

#include <algorithm>
#include <bit>
#include <string>

#include <openssl/crypto.h>

#include "engine/DownloadInterface.h"

namespace ZkTorvane {

namespace {

constexpr size_t kTextCapacity = 256;

// Copies text into field with its length; false when it does not fit.
bool PutText(const std::u16string& text, uint32_t* pLength, te_char (&field)[kTextCapacity]) {
    // Exactly 256 characters still fit, since the length travels separately and no terminator is
    // written.
    if (text.size() > kTextCapacity) return false;
    std::copy(text.begin(), text.end(), field);
    *pLength = static_cast<uint32_t>(text.size());
    return true;
}

}  // namespace

HRESULT ToEngineProxy(const CProxyInfo& proxy, te_proxy_record* pRecord) {
    if (proxy.Type() > kProxyTypeFtp) return kProxyTypeInvalid;
    pRecord->type = proxy.Type();
    pRecord->port = proxy.Port();
    if (!PutText(proxy.Server(), &pRecord->server_length, pRecord->server))
        return kProxyServerTooLong;
    if (!PutText(proxy.User(), &pRecord->user_length, pRecord->user)) return kUrlUserTooLong;
    if (!PutText(proxy.Password(), &pRecord->password_length, pRecord->password))
        return kUrlPasswordTooLong;
    return S_OK;
}

HRESULT ApplyProtocolProxy(const CProtocolProxyList& list, uint32_t flag, int32_t engineTaskId) {
    // Zero and combined flags are refused too, because the bit's position becomes the engine's
    // kind: flag 4 gives kind 2.
    if (!std::has_single_bit(flag) || flag >= (1u << CProtocolProxyList::kKindCount)) return E_FAIL;
    te_proxy_record record{};
    HRESULT hr = S_OK;
    if (const CProxyInfo* proxy = list.GetProxyByTypeMask(flag))
        hr = ToEngineProxy(*proxy, &record);
    // With NoEngineTask the proxy is only validated, and S_OK means it would convert.
    if (SUCCEEDED(hr) && engineTaskId != NoEngineTask) {
        const uint32_t kind = static_cast<uint32_t>(std::countr_zero(flag));
        const int32_t r = CallEngine<&EngineFunctionTable::set_proxy_info_u>(
            engineTaskId, kind, record.type != kProxyTypeNone ? &record : nullptr);
        hr = r == 0 ? S_OK : r == -2 ? kEngineRefusedSetting : E_FAIL;
    }
    // Reached on failed conversions too, as the record may already hold the password. An early
    // return after the record is filled would skip the wipe, and a plain memset could be optimised
    // away.
    OPENSSL_cleanse(&record, sizeof(record));
    return hr;
}

HRESULT ApplyAllProtocolProxies(const CProtocolProxyList& list, int32_t engineTaskId) {
    for (uint32_t kind = 0; kind < CProtocolProxyList::kKindCount; ++kind) {
        HRESULT hr = ApplyProtocolProxy(list, 1u << kind, engineTaskId);
        // Kinds set before the failure stay set on the task.
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace ZkTorvane
