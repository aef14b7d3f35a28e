/*
 * Builds a task basic from one stored row. The values are filled in through a local reference, so
 * the caller's pointer receives either null or a basic that is already complete.
 */
#include "task/load/LoadedTaskBasic.h"

namespace ZkTorvane {

HRESULT CreateLoadedTaskBasic(ITaskManagerServices* manager, const CLoadedTaskBasicRow& row,
                              os::ComPtr<CTaskBasic>* ppBasic) {
    os::ComPtr<CTaskBasic> basic;
    HRESULT hr = CTaskBasic::Create(manager, &basic);
    if (FAILED(hr)) {
        *ppBasic = nullptr;
        return hr;
    }
    basic->SetTaskId(row.taskId);
    basic->SetType(static_cast<uint32_t>(row.type));
    // A loaded status is set without the state machine: nothing ran before it.
    basic->SetStatusBits(static_cast<uint32_t>(row.status));
    // Each flag is masked out by itself, so they combine freely: a row with only kInRecycle and
    // kBackground set passes true, true, false, false.
    basic->SetLoadedFlags((row.flags & CLoadedTaskBasicRow::kInRecycle) != 0,
                          (row.flags & CLoadedTaskBasicRow::kBackground) != 0,
                          (row.flags & CLoadedTaskBasicRow::kUserRead) != 0,
                          (row.flags & CLoadedTaskBasicRow::kPlayable) != 0);
    *ppBasic = std::move(basic);
    return S_OK;
}

}  // namespace ZkTorvane
