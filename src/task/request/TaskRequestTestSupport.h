// Test-only: a task manager double whose operations are the real task commands
// (those not built here fall back to the logging double), and a request fixture
// with one linked task. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "task/RequestTestSupport.h"
#include "task/TaskCoreTestSupport.h"
#include "task/request/TaskCommandOperation.h"

namespace ZkTorvane {

class CCommandTaskManager : public CFakeTaskManager {
public:
    // The starts stay logging doubles: the tests of the other commands see
    // which start they queue.
    explicit CCommandTaskManager(CCommandProcessor* executor,
                                 IReDownloadFileRemoverFactory* removers = nullptr)
        : m_services{executor, removers}, m_realStarts(false) {}
    // Every operation is the real command.
    explicit CCommandTaskManager(const TaskCommandServices& services)
        : m_services(services), m_realStarts(true) {
        this->executor = services.executor;
    }
    std::unique_ptr<ITaskOperation> CreateOperation(TaskOperationKind kind, CTaskBasic* basic,
                                                    const TaskOperationArgs& args) override {
        const bool start = kind == TaskOperationKind::Start || kind == TaskOperationKind::BtStart;
        if (start && !m_realStarts) return CFakeTaskManager::CreateOperation(kind, basic, args);
        return CreateTaskCommandOperation(kind, basic, args, m_services);
    }

private:
    TaskCommandServices m_services;
    bool m_realStarts;
};

// Records every completion of one callback interface.
template <class Interface>
class CRecordingCallback : public Interface {
public:
    using Interfaces = os::InterfaceMap<Interface>;
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override {
        results.push_back(result);
        sources.push_back(source);
        cookies.push_back(cookie);
        return S_OK;
    }
    std::vector<HRESULT> results;
    std::vector<os::IUnknown*> sources;
    std::vector<uint32_t> cookies;

protected:
    ~CRecordingCallback() = default;
};

class TaskRequestFixture : public testing::EngineRequestFixture {
protected:
    void SetUp() override {
        EngineRequestFixture::SetUp();
        if (HasFatalFailure()) return;
        m_task = MakeLinkedTask(&m_manager, &m_log);
    }
    void TearDown() override {
        m_host.executor().Shutdown();
        // The engine task's self-reference would keep the task object alive.
        if (m_task.task) m_task.task->DestroyEngineTask();
        m_task.Unload();
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
    }
    // The task in status, with an engine task when engine is set.
    void Given(uint32_t status, bool engine) {
        if (engine) {
            int32_t id = NoEngineTask;
            ASSERT_EQ(m_task.task->CreateEngineTask(&id), S_OK);
        }
        m_task.basic->SetStatusBits(status);
    }
    uint32_t Status() { return m_task.basic->GetStatusValue(); }

    CCommandTaskManager m_manager{&m_host.executor()};
    std::vector<std::string> m_log;
    LinkedTask m_task;
};

}  // namespace ZkTorvane
