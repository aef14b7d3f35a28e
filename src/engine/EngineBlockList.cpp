#include "engine/EngineBlockList.h"

#include "engine/DownloadInterface.h"

namespace ZkTorvane {

CEngineBlockList::~CEngineBlockList() { Release(); }

void CEngineBlockList::Release() {
    if (!m_list.entries) return;
    CallEngine<&EngineFunctionTable::release_blocks_info>(&m_list);
    m_list = te_block_list{0, nullptr};
}

int32_t CEngineBlockList::Query(int32_t engineTaskId) {
    Release();
    te_block_list list{0, nullptr};
    const int32_t r =
        CallEngine<&EngineFunctionTable::query_downloaded_blocks>(engineTaskId, &list);
    // Whatever the answer, a list the engine handed out goes back with this holder.
    m_list = list;
    return r;
}

std::span<const te_channel_entry> CEngineBlockList::Blocks() const {
    if (!m_list.entries) return {};
    return {m_list.entries, m_list.count};
}

}  // namespace ZkTorvane
