// A task's per-protocol proxies in the engine's form: the 1556-byte proxy
// record, and the set_proxy_info_u calls that push a proxy list into an engine
// task. The records hold the passwords: they are wiped as soon as the engine
// has had them. Interface thread.
#pragma once

#include <cstdint>

#include "foundation/KernelResults.h"
#include "foundation/links/ProtocolProxyList.h"
#include "transfer_engine.h"

namespace ZkTorvane {

// Fills a zeroed *pRecord from proxy: type, port, then server, user and
// password (each up to 256 characters). kProxyTypeInvalid for a type above 3
// (nothing written); the TooLong codes for a text longer than its field (the
// fields before it stay written). Interface thread.
[[nodiscard]] HRESULT ToEngineProxy(const CProxyInfo& proxy, te_proxy_record* pRecord);
// Sends the entry of the lowest kind in flag for that kind (a single kind bit;
// E_FAIL for any other flag): no entry or type 0 clears the kind in the engine.
// S_OK without sending for NoEngineTask. Interface thread.
[[nodiscard]] HRESULT ApplyProtocolProxy(const CProtocolProxyList& list, uint32_t flag,
                                         int32_t engineTaskId);
// ApplyProtocolProxy for kinds 0 to 9 in order, stopping at the first failure.
// Interface thread.
[[nodiscard]] HRESULT ApplyAllProtocolProxies(const CProtocolProxyList& list, int32_t engineTaskId);

}  // namespace ZkTorvane
