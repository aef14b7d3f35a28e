// The Proxy column update (kUpdateTaskBaseProxy) of a task extra's per-protocol proxies:
// each kind's serialised proxy handed to the storage builder, which seals the
// column. The serialised copies hold the passwords and are wiped once built.
// Interface thread.
#pragma once

#include <cstdint>

#include "foundation/links/ProtocolProxyList.h"
#include "storage/task/TaskStorageCommand.h"

namespace ZkTorvane {

// Appends the update of task's Proxy column to command. A kind without a proxy
// or of type 0 adds no entry, so a cleared proxy stays cleared when the column
// is read back (CProtocolProxyList::LoadColumn). Interface thread.
[[nodiscard]] HRESULT AppendProxyColumnUpdate(int64_t task, const CProtocolProxyList& proxies,
                                              CTaskStorageCommand* command);

}  // namespace ZkTorvane
