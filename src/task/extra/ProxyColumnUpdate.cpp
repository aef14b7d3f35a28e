/*
 * Builds the update of a task's proxy column, tagging each serialised entry with the bit of its
 * index: index 3 becomes 1 << 3 = 0x8.
 */
#include "task/extra/ProxyColumnUpdate.h"

#include <vector>

#include <openssl/crypto.h>

namespace ZkTorvane {

HRESULT AppendProxyColumnUpdate(int64_t task, const CProtocolProxyList& proxies,
                                CTaskStorageCommand* command) {
    std::vector<std::vector<uint8_t>> blobs = proxies.SerializeEntries();
    std::vector<TaskProxyEntry> entries;
    for (uint32_t kind = 0; kind < blobs.size(); ++kind)
        entries.push_back({1u << kind, blobs[kind]});
    const HRESULT hr = command->UpdateTaskBaseProxy(task, entries);
    // Wiped before hr is returned, so a failed update clears the password bytes too.
    for (std::vector<uint8_t>& blob : blobs) OPENSSL_cleanse(blob.data(), blob.size());
    return hr;
}

}  // namespace ZkTorvane
