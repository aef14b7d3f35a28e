// Test and tool support: a kernel committing tasks in a burst is killed
// (SIGKILL) at an arbitrary moment, and its folder is then checked the way the
// next start would find it. The writer, a child process, starts a kernel on the
// folder and commits P2SP tasks through its task manager a few at a time,
// and describing each (an update queued behind its insert), reporting each
// task's id once IsBusy answers S_FALSE (every write handed over has been
// committed). The check runs in a child of its own, so this process
// never runs a kernel (its threads and the engine's process state would be
// missing in the next writer): the file opens, integrity_check answers "ok",
// every reported task holds its description, and a fresh kernel on the folder starts, loads its
// list and finds every reported id. Both children take the folder's key as the kernel does (the
// environment's key file, else the one beside the database), from the
// environment they share. Header-only, so it stays out of the kernel library.
// Used by one thread, which must be the process's only one (fork).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "family/p2sp/P2spTaskInterfaces.h"
#include "kernel/TaskMgrInterfaces.h"
#include "kernel/torvane/Torvane.h"
#include "platform/ChildProcess.h"
#include "platform/MessageLoop.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "platform/text/Bstr.h"
#include "platform/text/Text.h"
#include "storage/StorageBootCommand.h"
#include "storage/sql/PreparedStatement.h"
#include "storage/sql/SqliteDatabase.h"
#include "storage/task/StorageCrashScenario.h"
#include "storage/task/TaskListLoadTarget.h"
#include "task/model/Task.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane::testing {

class CKernelCrashScenario {
public:
    // folder ends with '/'; categories makes each kernel's category manager.
    CKernelCrashScenario(std::u16string folder, CategoryMgrFactory categories)
        : m_folder(std::move(folder)), m_categories(std::move(categories)) {}
    CKernelCrashScenario(const CKernelCrashScenario&) = delete;
    CKernelCrashScenario& operator=(const CKernelCrashScenario&) = delete;

    // One round on the folder: a writer starts, is killed msAfterFirstReport
    // after its first report, and the folder is checked. Empty when all is
    // well, else what was wrong. The constructing thread.
    std::string RunRound(uint32_t msAfterFirstReport) {
        ZK_ASSERT_THREAD(m_thread);
        ++m_round;
        const os::KilledRun run =
            os::RunKilled([this](os::ChildProcess::Reporter& reporter) { return Write(reporter); },
                          {1, msAfterFirstReport}, [this](int64_t id) { m_reported.insert(id); });
        if (!run.started) return "cannot start the writer";
        if (!run.killed) return "the writer ended before it was killed: " + Ending(run);
        return Check();
    }

    // Tasks reported committed over every round so far. The constructing thread.
    size_t GetReportedCount() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_reported.size();
    }

private:
    static constexpr uint32_t kWaitMs = 60000;
    static constexpr int kMaxTasksPerRound = 1000000;
    static constexpr int kMaxBurst = 8;

    // The answer of an asynchronous call: its Complete, and the count of basics
    // a start-up list handed over before it.
    class CCompletion : public IKernelInitializeCallback, public ILoadInitiallyCallback {
    public:
        using Interfaces = os::InterfaceMap<IKernelInitializeCallback, ILoadInitiallyCallback>;
        HRESULT ItemLoaded(os::IUnknown*, uint32_t, os::IUnknown*) override {
            ++loaded;
            return S_OK;
        }
        HRESULT Complete(os::IUnknown*, HRESULT hr, uint32_t) override {
            result = hr;
            done = true;
            return S_OK;
        }
        bool done = false;
        HRESULT result = S_OK;
        size_t loaded = 0;

    protected:
        ~CCompletion() = default;
    };

    static std::string Ending(const os::KilledRun& run) {
        return run.signal ? "signal " + std::to_string(run.signal)
                          : "exit code " + std::to_string(run.exitCode);
    }
    static std::string Code(HRESULT hr) { return std::to_string(static_cast<uint32_t>(hr)); }
    // The description the writer gives the task of that id.
    static std::u16string Description(int64_t id) {
        return u"d" + os::FromUtf8(std::to_string(id));
    }

    // A kernel on the folder, its start-up done; the failure's text in *pProblem.
    os::ComPtr<CTorvane> StartKernel(std::string* pProblem) const {
        os::ComPtr<CTorvane> kernel = os::ComObject<CTorvane>::Create(m_categories);
        HRESULT hr = kernel->InitializeInitially(m_folder.c_str());
        if (FAILED(hr)) {
            *pProblem = "the kernel refuses the folder: " + Code(hr);
            return nullptr;
        }
        auto startup = os::ComObject<CCompletion>::Create();
        hr = kernel->InitializeAsync(0, static_cast<IKernelInitializeCallback*>(startup.Get()), 0);
        if (FAILED(hr) || !os::PumpMessages([&] { return startup->done; }, kWaitMs) ||
            startup->result != S_OK) {
            *pProblem = "the kernel's start-up fails: " + Code(FAILED(hr) ? hr : startup->result);
            (void)kernel->Uninitialize();
            return nullptr;
        }
        return kernel;
    }

    // The writer, in the child: commits bursts of one to kMaxBurst tasks and
    // reports their ids once the kernel is idle, until it is killed. Its exit
    // code names a failure.
    int Write(os::ChildProcess::Reporter& reporter) const {
        std::string problem;
        os::ComPtr<CTorvane> kernel = StartKernel(&problem);
        if (!kernel) return 2;
        os::ComPtr<ITaskMgr> manager;
        if (kernel->GetTaskMgr(manager.Put()) != S_OK) return 3;
        std::vector<int64_t> burst;
        for (int n = 0; n < kMaxTasksPerRound;) {
            burst.clear();
            for (int k = 1 + n % kMaxBurst; k > 0; --k, ++n) {
                const std::u16string name =
                    u"r" + os::FromUtf8(std::to_string(m_round) + "-" + std::to_string(n)) +
                    u".bin";
                os::ComPtr<IP2spTask> p2sp;
                os::ComPtr<ITask> task;
                os::ComPtr<ITaskBasic> basic;
                int64_t id = 0;
                if (manager->CreateP2spTask(u"http://host.example/file.bin", nullptr,
                                            m_folder.c_str(), name.c_str(), u"",
                                            p2sp.Put()) != S_OK ||
                    p2sp.As(&task) != S_OK || task->Commit() != S_OK ||
                    task->GetBasic(basic.Put()) != S_OK || basic->GetId(&id) != S_OK) {
                    return 4;
                }
                // An update behind the insert, sharing its durable transaction.
                os::BSTR description = os::SysAllocString(Description(id));
                const HRESULT described = task->SetDescription(description);
                os::SysFreeString(description);
                if (described != S_OK) return 4;
                burst.push_back(id);
            }
            if (!os::PumpMessages([&] { return kernel->IsBusy() == S_FALSE; }, kWaitMs)) return 5;
            for (int64_t id : burst) {
                if (!reporter.Write(&id, sizeof id)) return 6;
            }
        }
        return 0;
    }

    // Runs the check in a child and answers its text.
    std::string Check() const {
        os::ChildProcess checker;
        if (!checker.Start([this](os::ChildProcess::Reporter& reporter) {
                const std::string problem = CheckFolder();
                return reporter.Write(problem.data(), problem.size()) ? 0 : 1;
            })) {
            return "cannot start the check";
        }
        std::string problem;
        char buffer[256];
        size_t got = 0;
        do {
            got = checker.Read(buffer, sizeof buffer);
            problem.append(buffer, got);
        } while (got == sizeof buffer);
        os::KilledRun run;
        if (!checker.Wait(&run.exitCode, &run.signal)) return "cannot wait for the check";
        if (run.exitCode != 0) return "the check ended with " + Ending(run);
        return problem;
    }

    // What the next start would find, in the check's child.
    std::string CheckFolder() const {
        CSqliteDatabase db;
        if (!db.Open(m_folder + u"TaskDb.dat")) return "cannot reopen the file";
        std::string problem = IntegrityProblem(db);
        for (auto it = m_reported.begin(); problem.empty() && it != m_reported.end(); ++it) {
            CQueryCursor row;
            std::u16string_view stored;
            if (!row.Open(db.GetHandle(), u"SELECT Description FROM TaskBase WHERE TaskId=" +
                                              os::FromUtf8(std::to_string(*it))) ||
                row.IsDone() || !row.GetText(0, &stored) || stored != Description(*it)) {
                problem = "task " + std::to_string(*it) + " was reported described but is not";
            }
            row.Finalize();
        }
        db.Close();
        if (!problem.empty()) return problem;

        os::ComPtr<CTorvane> kernel = StartKernel(&problem);
        if (!kernel) return problem;
        os::ComPtr<ITaskMgr> manager;
        auto list = os::ComObject<CCompletion>::Create();
        HRESULT hr = kernel->GetTaskMgr(manager.Put());
        if (SUCCEEDED(hr))
            hr = manager->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(list.Get()), 0);
        if (FAILED(hr) || !os::PumpMessages([&] { return list->done; }, kWaitMs) ||
            list->result != S_OK) {
            problem = "the start-up list does not load: " + Code(FAILED(hr) ? hr : list->result);
        }
        for (int64_t id : m_reported) {
            os::ComPtr<ITaskBasic> found;
            if (problem.empty() &&
                manager->GetTaskFromId(static_cast<uint64_t>(id), found.Put()) != S_OK) {
                problem = "task " + std::to_string(id) + " was reported committed but is gone";
            }
        }
        manager = nullptr;
        (void)kernel->Uninitialize();
        return problem;
    }

    os::ThreadChecker m_thread;
    std::u16string m_folder;
    CategoryMgrFactory m_categories;
    int m_round = 0;
    std::set<int64_t> m_reported;
};

}  // namespace ZkTorvane::testing
