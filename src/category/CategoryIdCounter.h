// CCategoryIdCounter: the next category or view id to hand out. It is not
// loaded until the stored maximum (or the category load) raises it, and it runs
// out after 0xFFFFFFFE instead of wrapping to 0, which would hand out stored
// ids again (0xFFFFFFFF is "none"). Owned by the category manager; interface
// thread.
#pragma once

#include <cstdint>

#include "platform/base/Result.h"

namespace ZkTorvane {

class CCategoryIdCounter {
public:
    bool IsLoaded() const { return m_next != kNotLoaded; }
    // Raises the counter above id, never lowering it; id 0xFFFFFFFF loads an
    // unloaded counter at 0.
    void Raise(uint32_t id);
    // A counter still unloaded starts at 0.
    void LoadIfUnloaded();
    // *pId = the next id, S_OK; kKernelNotReady (nothing taken) when the counter
    // is not loaded or has run out.
    [[nodiscard]] HRESULT Take(uint32_t* pId);

private:
    static constexpr uint64_t kNotLoaded = UINT64_MAX;
    static constexpr uint64_t kRunOut = 0xFFFFFFFF;
    uint64_t m_next = kNotLoaded;
};

}  // namespace ZkTorvane
