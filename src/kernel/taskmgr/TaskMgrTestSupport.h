// Test fixtures of the task manager: an owner standing in for the kernel
// (readiness, no executor, no categories unless given), a listener of the
// manager's, the TaskBasic's and the Task lists that logs what it hears, and
// a caller of the two loads and one of the deletion.
// Header-only. Interface thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/TaskMgrInterfaces.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "kernel/events/TaskMgrEventsInterfaces.h"
#include "platform/com/Com.h"
#include "storage/task/TaskListLoadTarget.h"
#include "task/load/LoadTaskCallback.h"
#include "task/model/Task.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane::testing {

class CFakeTaskMgrOwner final : public ITorvaneInternal {
public:
    CMessageWindow* GetMessageWindow() override { return window; }
    CCommandProcessor* GetCommandExecutor() override { return executor; }
    IKernelCategoryMgr* GetCategoryMgr() override { return categories; }
    CConfigurationStore* GetConfigurationStore() override { return nullptr; }
    CTableVersionRegistry* GetTableVersionRegistry() override { return nullptr; }
    bool IsAsyncInitialized() override { return ready; }
    bool IsEngineUp() override { return engineUp; }
    void StartEngineProcessThread() override { ++processThreadStarts; }
    const std::u16string& GetCurrentUserName() override { return userName; }
    void AddTaskFlowToTotal(ITask*) override { ++flowsAdded; }
    void RefreshCategoryStatistics() override { ++statisticsRefreshes; }

    bool ready = true;
    bool engineUp = true;
    CCommandProcessor* executor = nullptr;
    CMessageWindow* window = nullptr;
    IKernelCategoryMgr* categories = nullptr;
    std::u16string userName;
    int flowsAdded = 0;
    int processThreadStarts = 0;
    int statisticsRefreshes = 0;
};

// Logs "Name" per event ("StatusChanged previous" for the status form).
class CTaskEventLog : public ITaskMgrEvents,
                      public ITaskBasicEvents,
                      public ITaskEvents,
                      public ITaskEvents2,
                      public ITaskEvents3 {
public:
    using Interfaces =
        os::InterfaceMap<ITaskMgrEvents, ITaskBasicEvents, ITaskEvents, ITaskEvents2, ITaskEvents3>;

    HRESULT Initialized(ITaskMgr*) override { return Log("Initialized"); }
    HRESULT Uninitializing(ITaskMgr*) override { return Log("Uninitializing"); }
    HRESULT Uninitialized(ITaskMgr*) override { return Log("Uninitialized"); }
    HRESULT TaskCreated(ITaskMgr*, ITaskBasic*) override { return Log("TaskCreated"); }
    HRESULT TaskDestroying(ITaskMgr*, ITaskBasic*) override { return Log("TaskDestroying"); }
    HRESULT TaskDestroyed(ITaskMgr*, ITaskBasic*) override { return Log("TaskDestroyed"); }
    HRESULT Initialized(ITaskBasic*) override { return Log("BasicInitialized"); }
    HRESULT Uninitializing(ITaskBasic*) override { return Log("BasicUninitializing"); }
    HRESULT Uninitialized(ITaskBasic*) override { return Log("BasicUninitialized"); }
    HRESULT StatusChanged(ITaskBasic*) override { return Log("StatusChanged"); }
    HRESULT InRecycleStateChanged(ITaskBasic*) override { return Log("InRecycleStateChanged"); }
    HRESULT CategoryChanged(ITaskBasic*) override { return Log("CategoryChanged"); }
    HRESULT UserReadChanged(ITaskBasic*) override { return Log("UserReadChanged"); }
    HRESULT PlayableChanged(ITaskBasic*) override { return Log("PlayableChanged"); }
    HRESULT BackgroundChanged(ITaskBasic*) override { return Log("BackgroundChanged"); }
    HRESULT SavePathChanged(ITask*) override { return Log("SavePathChanged"); }
    HRESULT NameChanged(ITask*) override { return Log("NameChanged"); }
    HRESULT DescriptionChanged(ITask*) override { return Log("DescriptionChanged"); }
    HRESULT ExtraPropertyChanged(ITask*, uint32_t id) override {
        return Log("ExtraPropertyChanged " + std::to_string(id));
    }
    HRESULT CacheLockLevelChanged(ITask*) override { return Log("CacheLockLevelChanged"); }
    HRESULT FileSafetyFlagChanged(ITask*) override { return Log("FileSafetyFlagChanged"); }
    HRESULT PreStarted(ITask*) override { return Log("PreStarted"); }
    HRESULT PreStopped(ITask*) override { return Log("PreStopped"); }
    HRESULT P2pUploadAllowed(ITask*) override { return Log("P2pUploadAllowed"); }

    std::vector<std::string> log;
    // Shared with another listener that logs into one sequence.
    std::vector<std::string>* sharedLog = nullptr;

protected:
    ~CTaskEventLog() = default;
    HRESULT Log(const std::string& event) {
        (sharedLog ? *sharedLog : log).push_back(event);
        return S_OK;
    }
};

// Hears status changes with the previous status.
class CTaskStatusEventLog : public CTaskEventLog, public ITaskBasicStatusEvents {
public:
    using Interfaces = os::InterfaceMap<ITaskMgrEvents, ITaskBasicEvents, ITaskEvents, ITaskEvents2,
                                        ITaskEvents3, ITaskBasicStatusEvents>;
    using CTaskEventLog::StatusChanged;
    HRESULT StatusChanged(ITaskBasic*, uint32_t previous) override {
        return Log("StatusChanged " + std::to_string(previous));
    }

protected:
    ~CTaskStatusEventLog() = default;
};

// The caller of both loads: logs "ItemLoaded #cookie" and "Complete result
// #cookie", keeping every basic and task it is handed.
class CLoadCallbackLog : public ILoadInitiallyCallback, public ILoadTaskCallback {
public:
    using Interfaces = os::InterfaceMap<ILoadInitiallyCallback, ILoadTaskCallback>;

    HRESULT ItemLoaded(os::IUnknown*, uint32_t cookie, os::IUnknown* basic) override {
        os::ComPtr<ITaskBasic> typed;
        if (basic) (void)basic->QueryInterface(ITaskBasic::kIid, typed.PutVoid());
        basics.push_back(typed);
        return Log("ItemLoaded #" + std::to_string(cookie));
    }
    HRESULT ItemLoaded(os::IUnknown*, uint32_t cookie, ITask* task) override {
        tasks.emplace_back(task);
        return Log("ItemLoaded #" + std::to_string(cookie));
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        return Log("Complete " + std::to_string(result) + " #" + std::to_string(cookie));
    }

    std::vector<std::string> log;
    std::vector<os::ComPtr<ITaskBasic>> basics;
    std::vector<os::ComPtr<ITask>> tasks;

protected:
    ~CLoadCallbackLog() = default;
    HRESULT Log(const std::string& event) {
        log.push_back(event);
        return S_OK;
    }
};

// The caller of a deletion: logs "ItemDestroyed <id> <result>" and "Complete
// <result>" (results in hexadecimal) into log, or into sharedLog when set.
class CDestroyCallbackLog : public IDestroyTaskCallback, public IDestroyOneTaskCallback {
public:
    using Interfaces = os::InterfaceMap<IDestroyTaskCallback>;

    HRESULT ItemDestroyed(os::IUnknown*, ITaskBasic* basic, HRESULT result, uint32_t) override {
        int64_t id = -1;
        if (basic) (void)basic->GetId(&id);
        return Log("ItemDestroyed " + std::to_string(id) + " " + Hex(result));
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        return Log("Complete " + Hex(result));
    }
    static std::string Hex(HRESULT result) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", static_cast<uint32_t>(result));
        return text;
    }
    bool IsComplete() const {
        const std::vector<std::string>& lines = sharedLog ? *sharedLog : log;
        return !lines.empty() && lines.back().rfind("Complete", 0) == 0;
    }

    std::vector<std::string> log;
    std::vector<std::string>* sharedLog = nullptr;

protected:
    ~CDestroyCallbackLog() = default;
    HRESULT Log(const std::string& event) {
        (sharedLog ? *sharedLog : log).push_back(event);
        return S_OK;
    }
};

}  // namespace ZkTorvane::testing
