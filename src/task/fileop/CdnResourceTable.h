// The engine's CDN resource kinds of one file with their counts, as the engine
// last answered them, and which of them the interface asked to use. The counts
// are not valid until the engine has answered. Interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "platform/base/Result.h"
#include "transfer_engine.h"

namespace ZkTorvane {

class CCdnResourceTable {
public:
    // Each pair sets the count of its kind (a new kind starts disabled); the
    // counts become valid.
    void SetCounts(std::span<const te_resource_count_entry> counts);
    bool AreCountsValid() const { return m_valid; }
    void SetCountsValid(bool valid) { m_valid = valid; }
    // Empties the table; the counts are no longer valid.
    void Clear();

    // E_INVALIDARG for null; E_FAIL while not valid; S_FALSE for a kind not in the table.
    HRESULT GetCount(uint32_t kind, uint32_t* pCount) const;
    // E_FAIL for a kind not in the table; S_FALSE when it is already so; else S_OK.
    HRESULT SetEnabled(uint32_t kind, bool enabled);
    // E_FAIL for a kind not in the table; S_OK enabled, S_FALSE not.
    HRESULT IsEnabled(uint32_t kind) const;
    std::vector<uint32_t> GetEnabledKinds() const;

private:
    struct Entry {
        uint32_t count = 0;
        bool enabled = false;
    };
    bool m_valid = false;
    std::map<uint32_t, Entry> m_kinds;
};

}  // namespace ZkTorvane
