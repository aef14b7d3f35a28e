/*
 * Copies an enumerator's tasks into a new array that passes to the caller, and frees such an array
 * with the matching delete[].
 */
#include "category/TaskArray.h"

#include <new>

#include "foundation/KernelResults.h"
#include "task/model/EnumTask.h"

namespace ZkTorvane {

HRESULT CopyTasksToArray(IEnumTask* tasks, ITaskBasic*** pppTasks, uint32_t* pCount) {
    const size_t count = static_cast<CEnumTask*>(tasks)->GetCount();
    *pCount = 0;
    if (count == 0) return S_FALSE;
    // The trailing () zeroes the array, so slots that Next does not fill stay null.
    ITaskBasic** array = new (std::nothrow) ITaskBasic*[count]();
    if (!array) return kNoAnswerBuffer;
    uint32_t fetched = 0;
    (void)tasks->Next(static_cast<uint32_t>(count), array, &fetched);
    *pppTasks = array;
    *pCount = fetched;
    return S_OK;
}

HRESULT FreeTaskArray(ITaskBasic** ppTasks) {
    if (!ppTasks) return E_INVALIDARG;
    delete[] ppTasks;
    return S_OK;
}

}  // namespace ZkTorvane
