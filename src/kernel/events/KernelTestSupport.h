// Test fixtures of the kernel: a listener of all fourteen kernel event
// interfaces that logs every event it hears, a category manager that logs
// what the kernel asks of it, and a start-up caller that logs its answer. Header-only, so the
// module's client test uses them too. Interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/TorvaneInternalInterfaces.h"
#include "kernel/events/TorvaneEventsInterfaces.h"
#include "platform/com/Com.h"
#include "storage/StorageBootCommand.h"

namespace ZkTorvane::testing {

// Logs "Name" or "Name arg" per event; Crashed2 sets the answer to vetoAnswer
// when it is not -1.
class CEventLog : public ITorvaneEvents,
                  public ICrashEvents,
                  public ICrashVetoEvents,
                  public IDhtStatusEvents,
                  public IUpnpStatusEvents,
                  public IGlobalDownloadSpeedEvents,
                  public IGlobalUploadSpeedEvents,
                  public INatedEvents,
                  public INetworkQualityEvents,
                  public IDownloadBandwidthEvents,
                  public IUploadBandwidthEvents,
                  public IFlowRateEvents,
                  public IBandwidthEvents,
                  public ISpeedLimitStatusInfoEvents {
public:
    using Interfaces =
        os::InterfaceMap<ITorvaneEvents, ICrashEvents, ICrashVetoEvents, IDhtStatusEvents,
                         IUpnpStatusEvents, IGlobalDownloadSpeedEvents, IGlobalUploadSpeedEvents,
                         INatedEvents, INetworkQualityEvents, IDownloadBandwidthEvents,
                         IUploadBandwidthEvents, IFlowRateEvents, IBandwidthEvents,
                         ISpeedLimitStatusInfoEvents>;

    HRESULT Initialized(ITorvane*) override { return Log("Initialized"); }
    HRESULT Uninitializing(ITorvane*) override { return Log("Uninitializing"); }
    HRESULT Uninitialized(ITorvane*) override { return Log("Uninitialized"); }
    HRESULT BusyStateChanged() override { return Log("BusyStateChanged"); }
    HRESULT FatalError(ITorvane*, uint32_t flag) override { return Log("FatalError", flag); }
    HRESULT PropertyChanged(ITorvane*, uint32_t id) override { return Log("PropertyChanged", id); }
    HRESULT Crashed(ITorvane*) override { return Log("Crashed"); }
    HRESULT Restarting(ITorvane*) override { return Log("Restarting"); }
    HRESULT Restarted(ITorvane*) override { return Log("Restarted"); }
    HRESULT Crashed2(ITorvane*, int32_t* pVeto) override {
        if (vetoAnswer != -1) *pVeto = vetoAnswer;
        return Log("Crashed2");
    }
    HRESULT DhtStatusChanged(ITorvane*) override { return Log("DhtStatusChanged"); }
    HRESULT UpnpStatusChanged(ITorvane*) override { return Log("UpnpStatusChanged"); }
    HRESULT GlobalDownloadSpeedChanged(ITorvane*, uint32_t groups) override {
        return Log("GlobalDownloadSpeedChanged", groups);
    }
    HRESULT GlobalUploadSpeedChanged(ITorvane*, uint32_t groups) override {
        return Log("GlobalUploadSpeedChanged", groups);
    }
    HRESULT NatedChanged(ITorvane*) override { return Log("NatedChanged"); }
    HRESULT NetworkQualityChanged(ITorvane*) override { return Log("NetworkQualityChanged"); }
    HRESULT DownloadBandwidthChanged(ITorvane*) override { return Log("DownloadBandwidthChanged"); }
    HRESULT UploadBandwidthChanged(ITorvane*) override { return Log("UploadBandwidthChanged"); }
    HRESULT FlowRateChanged(ITorvane*, uint32_t flags) override {
        return Log("FlowRateChanged", flags);
    }
    HRESULT Changed(ITorvane*, uint32_t flags) override { return Log("Changed", flags); }
    HRESULT SpeedLimitStatusInfoChanged(ITorvane*) override {
        return Log("SpeedLimitStatusInfoChanged");
    }

    // The events heard, in order, each prefixed with prefix.
    std::vector<std::string> log;
    // Shared by several listeners that log into one sequence.
    std::vector<std::string>* sharedLog = nullptr;
    std::string prefix;
    int32_t vetoAnswer = -1;
    // The live count, kept by the count hook.
    uint32_t references = 1;
    void OnReferenceStep(uint32_t, uint32_t to) { references = to; }

protected:
    ~CEventLog() = default;

private:
    HRESULT Log(const char* name) {
        (sharedLog ? *sharedLog : log).push_back(prefix + name);
        return E_FAIL;  // ignored by every firer
    }
    HRESULT Log(const char* name, uint32_t value) {
        (sharedLog ? *sharedLog : log).push_back(prefix + name + " " + std::to_string(value));
        return E_FAIL;
    }
};

// The category manager's id counters, as the boot command raises them.
class CCounters : public ICategoryIdCounterOwner {
public:
    using Interfaces = os::InterfaceMap<ICategoryIdCounterOwner>;
    void RaiseCategoryIdCounter(uint32_t) override {}
    void RaiseViewIdCounter(uint32_t) override {}

protected:
    ~CCounters() = default;
};

// Logs the kernel's calls into the test's log, and the journal's events as
// "journal <event> <count>"; the first Initialize answers `result`, later ones
// S_OK (a retry after a failed load).
class CFakeCategoryMgr final : public IKernelCategoryMgr, public IBatchJournalEventTarget {
public:
    CFakeCategoryMgr(os::IUnknown* outer, std::vector<std::string>* log, HRESULT result)
        : m_counters(outer), m_log(log), m_result(result) {}
    bool IsInitialized() override { return false; }
    int DispatchTaskChange(CTaskBasic*, uint32_t) override { return 0; }
    void OnTaskUserReadChanged(CTaskBasic*) override {}
    ICategoryIdCounterOwner* GetIdCounterOwner() override { return &m_counters; }
    IStartQueueView* GetStartQueueView(uint32_t) override { return nullptr; }
    void RefreshActiveViews() override {}
    void PlaceLoadedTask(CTaskBasic*, int32_t categoryId) override {
        m_log->push_back("placed in " + std::to_string(categoryId));
    }
    void OnTasksLoadedInitially() override { m_log->push_back("tasks loaded"); }
    void RemoveTaskFromViews(CTaskBasic*) override {}
    void ApplyUserIdentity(const std::u16string&, const std::vector<uint8_t>& digest) override {
        m_log->push_back("account password of " + std::to_string(digest.size()) + " bytes");
    }
    HRESULT Initialize() override {
        m_log->push_back("categories loaded");
        return std::exchange(m_result, S_OK);
    }
    void Uninitialize() override { m_log->push_back("categories uninitialised"); }
    IBatchJournalEventTarget* GetJournalTarget() override { return this; }
    void FireViewTaskInserted(os::IUnknown*, ITaskBasic**, uint32_t count) override {
        Log("ViewTaskInserted", count);
    }
    void FireViewTaskRemoved(os::IUnknown*, ITaskBasic**, uint32_t count) override {
        Log("ViewTaskRemoved", count);
    }
    void FireCategoryTaskInserted(os::IUnknown*, ITaskBasic**, uint32_t count) override {
        Log("CategoryTaskInserted", count);
    }
    void FireCategoryTaskRemoved(os::IUnknown*, ITaskBasic**, uint32_t count) override {
        Log("CategoryTaskRemoved", count);
    }
    void FireViewTaskSelectedChanged(os::IUnknown*) override { Log("TaskSelectedChanged", 1); }
    void FireViewUnreadTaskCountChanged(os::IUnknown*) override {
        Log("UnreadTaskCountChanged", 1);
    }
    void FireViewTaskGrouped(os::IUnknown*) override { Log("TaskGrouped", 1); }

    // What the next journal event does while it fires.
    std::function<void()> onJournalEvent;

private:
    void Log(const char* event, uint32_t count) {
        m_log->push_back(std::string("journal ") + event + " " + std::to_string(count));
        if (onJournalEvent) std::exchange(onJournalEvent, nullptr)();
    }

    os::ContainedObject<CCounters> m_counters;
    std::vector<std::string>* m_log;
    HRESULT m_result;
};

// The caller's InitializeAsync callback, logging into log, then running
// onComplete when set.
class CCaller : public IKernelInitializeCallback {
public:
    using Interfaces = os::InterfaceMap<IKernelInitializeCallback>;
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        log->push_back("Complete " + std::to_string(result) + " #" + std::to_string(cookie));
        if (onComplete) onComplete();
        return S_OK;
    }
    std::vector<std::string>* log = nullptr;
    std::function<void()> onComplete;

protected:
    ~CCaller() = default;
};

}  // namespace ZkTorvane::testing
