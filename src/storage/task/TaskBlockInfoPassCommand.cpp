/*
 * Gathers the statements of many tasks in one command and remembers their ids, so that OnCompleted
 * can trace a failed result for each of them.
 */
#include "storage/task/TaskBlockInfoPassCommand.h"

#include "storage/task/TaskStorageCommand.h"

namespace ZkTorvane {

void CTaskBlockInfoPassCommand::AddTask(int64_t task, std::span<const uint8_t> blockRecords,
                                        std::span<const int64_t, 5> receiveSizes) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    AppendBlockInfoStatements(this, task, blockRecords, receiveSizes);
    m_tasks.push_back(task);
}

void CTaskBlockInfoPassCommand::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    // Success codes return here, S_FALSE included; only a failure is traced.
    if (!FAILED(result)) return;
    for (const int64_t task : m_tasks) TraceLostWrite("CTaskBlockInfoPassCommand", task, result);
}

}  // namespace ZkTorvane
