// CEngineBlockList: the downloaded blocks of an engine task, read with
// query_downloaded_blocks and given back with release_blocks_info when the
// holder goes, whatever path the caller leaves by. Interface thread; one
// owner.
#pragma once

#include <cstdint>
#include <span>

#include "transfer_engine.h"

namespace ZkTorvane {

class CEngineBlockList {
public:
    CEngineBlockList() = default;
    ~CEngineBlockList();
    CEngineBlockList(const CEngineBlockList&) = delete;
    CEngineBlockList& operator=(const CEngineBlockList&) = delete;

    // Reads the task's blocks (a list held before is given back first); the
    // engine's answer, 0 on success. Interface thread.
    int32_t Query(int32_t engineTaskId);
    // The blocks read, empty before a successful Query. Interface thread.
    std::span<const te_channel_entry> Blocks() const;

private:
    void Release();

    te_block_list m_list{0, nullptr};
};

}  // namespace ZkTorvane
