// A stand-in for the kernel's face that hands out its command executor, over a
// test's CommandHost (or none). Header-only, so that zk_testing needs no task
// layer: only tests that link zk_task include it. Interface thread.
#pragma once

#include "platform/com/Com.h"
#include "task/services/CommandExecutorHost.h"

namespace zk::testing {

class FakeCommandExecutorHost : public ZkTorvane::ICommandExecutorHost {
public:
    using Interfaces = os::InterfaceMap<ZkTorvane::ICommandExecutorHost>;

    static os::ComPtr<FakeCommandExecutorHost> Create(ZkTorvane::CCommandProcessor* executor) {
        return os::ComObject<FakeCommandExecutorHost>::Create(executor);
    }
    ZkTorvane::CCommandProcessor* GetCommandExecutor() override { return m_executor; }

protected:
    explicit FakeCommandExecutorHost(ZkTorvane::CCommandProcessor* executor)
        : m_executor(executor) {}
    virtual ~FakeCommandExecutorHost() = default;

private:
    ZkTorvane::CCommandProcessor* m_executor;
};

}  // namespace zk::testing
