// Test-only helpers for the task storage tests: a database holding one task of
// every family, a serial command that holds the worker until released, so
// that commands submitted meanwhile stay queued, and a load owner that logs
// what a load command reports. Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/command/Command.h"
#include "platform/sync/Sync.h"
#include "storage/StorageTestSupport.h"
#include "storage/task/TaskLoadCommand.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"

namespace ZkTorvane::testing {

constexpr int64_t kTask = 7;

// TaskBase, P2spTask, BtTask, EmuleTask and BtFile rows (file indexes 0 to 9) for
// `id`, written with plain SQL.
inline bool InsertTaskRows(TestDatabase& db, int64_t id = kTask) {
    const std::string key = std::to_string(id);
    bool ok = InsertTask(db.set, id);
    ok = ok && Exec(db.db(), "INSERT INTO P2spTask(TaskId) VALUES(" + key + ")");
    ok = ok && Exec(db.db(), "INSERT INTO BtTask(TaskId) VALUES(" + key + ")");
    ok = ok && Exec(db.db(), "INSERT INTO EmuleTask(TaskId) VALUES(" + key + ")");
    for (int i = 0; ok && i < 10; ++i) {
        ok = Exec(db.db(), "INSERT INTO BtFile(BtTaskId, FileIndex) VALUES(" + key + "," +
                               std::to_string(i) + ")");
    }
    return ok;
}

// Logs what a load command reports of its tasks ("loaded ID", "failed",
// "nothing", "completed"); reads no rows.
class CLoadOwnerLog : public ITaskLoadOwner {
public:
    using Interfaces = os::InterfaceMap<ITaskLoadOwner>;
    bool ReadTaskRows(CTaskLoadStatement*) override { return true; }
    void ReadStreamedRow(CTaskLoadStatement*, const CSqlRow&) override {}
    void EndStreamedRows(CTaskLoadStatement*) override {}
    void EndUnreadStatement(CTaskLoadStatement*, HRESULT) override {}
    void OnNothingToLoad(HRESULT) override { log.push_back("nothing"); }
    void OnTaskLoaded(ILoadingTask* task) override {
        log.push_back("loaded " + std::to_string(task->GetLoadTaskId()));
    }
    void OnTaskLoadFailed(ILoadingTask*, HRESULT) override { log.push_back("failed"); }
    void OnLoadCompleted(HRESULT) override { log.push_back("completed"); }
    std::vector<std::string> log;

protected:
    ~CLoadOwnerLog() = default;
};

// Holds the serial worker in Execute until open is set; sets running (when
// given) once it holds it.
class GateCommand final : public CSerialCommand {
public:
    explicit GateCommand(os::Event* open, os::Event* running = nullptr)
        : m_open(open), m_running(running) {}
    const os::GUID* GetTypeId() override { return &kId; }
    HRESULT Execute() override {
        if (m_running) m_running->Set();
        m_open->Wait();
        return 1;
    }

private:
    static constexpr os::GUID kId = os::MakeGuid("5B0C8E51-7C11-4C4E-9D6A-2E3F40516273");
    os::Event* m_open;
    os::Event* m_running;
};

// The executor of a CommandHost over a verified task database.
struct TaskStorageFixture {
    TestDatabase db;
    zk::testing::CommandHost host;
    os::Event gateOpen{true, false};
    os::Event gateRunning{true, false};

    bool Init() {
        if (!db.OpenVerified() || !InsertTaskRows(db)) return false;
        host.SetStatementSet(&db.set);
        return host.Init();
    }
    // Submits a gate: everything submitted until OpenGate stays queued. The
    // worker may still take what comes next together with the gate unless
    // the caller waits for GateHeld first.
    bool CloseGate() {
        gateOpen.Reset();
        gateRunning.Reset();
        return host.executor().Submit(new GateCommand(&gateOpen, &gateRunning)) == S_OK;
    }
    // True once the worker holds the gate (within 10 s).
    bool GateHeld() { return gateRunning.Wait(10000); }
    void OpenGate() { gateOpen.Set(); }
    // Pumps until the listener has heard of `count` commands in all.
    bool WaitFinished(size_t count) {
        return zk::testing::PumpUntil([&] { return host.finished().size() >= count; });
    }
    std::string Rows(const std::string& sql) { return QueryRows(db.db(), sql); }
};

}  // namespace ZkTorvane::testing
