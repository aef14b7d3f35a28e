/*
 * Hands out the stored executor pointer until Cut clears it; nothing here sets it again.
 */
#include "kernel/utility/KernelCommandExecutorHost.h"

namespace ZkTorvane {

CCommandProcessor* CKernelCommandExecutorHost::GetCommandExecutor() {
    ZK_ASSERT_THREAD(m_thread);
    return m_executor;
}

void CKernelCommandExecutorHost::Cut() {
    ZK_ASSERT_THREAD(m_thread);
    m_executor = nullptr;
}

}  // namespace ZkTorvane
