/*
 * Lists the files of the detail's task that are flagged as P2sp transferring, and stores the six
 * BitTorrent figures with a mask of what changed. The list is allocated here and goes back through
 * the matching release method.
 */
#include "family/bt/BtTaskStatusDetail.h"

#include <cstdlib>
#include <vector>

#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/file/BtFile.h"

namespace ZkTorvane {

// *ppIndexes must be null on entry, so that an unreleased array is not overwritten.
HRESULT CBtTaskStatusDetail::GetP2spTransferingFile(uint32_t** ppIndexes, uint32_t* pCount) {
    if (!ppIndexes || *ppIndexes || !pCount) return E_INVALIDARG;
    os::ComPtr<ITask> task;
    if (FAILED(QueryTask(task.Put())) || !task) return E_FAIL;
    CBtTaskExtra* extra = static_cast<CBtTask*>(task.Get())->GetBtExtra();
    if (!extra) return E_FAIL;
    std::vector<uint32_t> positions;
    for (uint32_t i = 0; i < extra->GetFileEntryCount(); ++i) {
        const CBtFile* file = extra->GetFileObject(i, false);
        if (file && file->IsP2spTransferingFlag()) positions.push_back(i);
    }
    *pCount = static_cast<uint32_t>(positions.size());
    // With no such file the count is 0 and the pointer stays null.
    if (positions.empty()) return S_OK;
    auto* array = static_cast<uint32_t*>(std::malloc(positions.size() * sizeof(uint32_t)));
    if (!array) return E_OUTOFMEMORY;
    std::copy(positions.begin(), positions.end(), array);
    *ppIndexes = array;
    return S_OK;
}

HRESULT CBtTaskStatusDetail::ReleaseP2spTransferingFile(uint32_t* indexes) {
    std::free(indexes);
    return S_OK;
}

// Bit i stands for figure i: changes to figures 0 and 2 return 0x5.
uint32_t CBtTaskStatusDetail::SetBtFigures(const uint32_t (&figures)[6]) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 6; ++i)
        if (SetFamilyWord(i, figures[i])) mask |= 1u << i;
    return mask;
}

}  // namespace ZkTorvane
