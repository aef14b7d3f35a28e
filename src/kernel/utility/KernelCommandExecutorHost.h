// CKernelCommandExecutorHost: the kernel's executor as the counted host that
// file-existence checkers hold. A checker a script keeps may outlive the
// kernel, so the kernel cuts the tie when it goes and the checker then finds
// no executor. Made and cut by the kernel's utility services; interface thread.
#pragma once

#include "platform/sync/ThreadChecker.h"
#include "task/services/CommandExecutorHost.h"

namespace ZkTorvane {

class CKernelCommandExecutorHost : public ICommandExecutorHost {
public:
    using Interfaces = os::InterfaceMap<ICommandExecutorHost>;

    // The executor until Cut, then null. Interface thread.
    CCommandProcessor* GetCommandExecutor() override;
    // From now on the host answers no executor. Interface thread.
    void Cut();

protected:
    explicit CKernelCommandExecutorHost(CCommandProcessor* executor) : m_executor(executor) {}
    ~CKernelCommandExecutorHost() = default;
    CKernelCommandExecutorHost(const CKernelCommandExecutorHost&) = delete;
    CKernelCommandExecutorHost& operator=(const CKernelCommandExecutorHost&) = delete;

private:
    CCommandProcessor* m_executor GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
