// CEnumTask: the task enumerator, an ordered snapshot of task basics handed
// out through IEnumTask by the task manager, the categories and the views.
// Interface thread; its last reference ends it.
#pragma once

#include "foundation/EnumSnapshot.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

using CEnumTask = CEnumSnapshot<IEnumTask, ITaskBasic>;

// An enumerator over tasks (a range of held basics), in their order, into
// *ppEnum.
template <class Range>
HRESULT CreateEnumTaskOver(const Range& tasks, IEnumTask** ppEnum) {
    os::ComPtr<CEnumTask> enumerator;
    HRESULT hr = CEnumTask::CreateInstance(&enumerator);
    if (FAILED(hr)) return hr;
    for (const auto& task : tasks) enumerator->Add(task.Get());
    *ppEnum = os::ComPtr<IEnumTask>(enumerator.Get()).Detach();
    return S_OK;
}

}  // namespace ZkTorvane
