// CTaskFindOperation: one FindTaskAsync, a storage command. Its lookup
// statements select the stored tasks of the key kind (by URL, info hash, file
// hash or GCID, the keys bound as values); several URLs or info hashes are
// compared on the worker over a narrow pass of every task's id and key, whose
// matches alone are then read in full, by id. The worker keeps only the rows that
// match a key (kind 3's rows, whose links are parsed against the kernel's
// offline hosts, are matched on the interface thread), and for BitTorrent
// tasks loads their base and file rows in the same savepoint. The task loader
// makes task objects of the matched rows whose basics the keeper holds (a row
// of a task not known to the manager is skipped, as loads skip it); each task
// whose category belongs to the current user and whose key is confirmed goes
// to ItemFound, then Complete: S_OK when one was found, S_FALSE when none, or
// the failure. Prepared and completed on the interface thread; the executor
// owns it once submitted.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/command/AsyncCallbackHolder.h"
#include "kernel/TaskMgrInterfaces.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "kernel/taskmgr/TaskFindKeys.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/StorageCommand.h"
#include "storage/sql/SqlRowReader.h"
#include "task/load/TaskLoadFamily.h"
#include "task/load/TaskLoader.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

class CCommandProcessor;

// What a search needs of the task manager; none is counted, each outlives
// the search.
struct TaskFindServices {
    // The task manager as ITaskMgr: every callback's source.
    os::IUnknown* source = nullptr;
    // The keeper, which holds the basics of the known tasks.
    ITaskManagerServices* keeper = nullptr;
    // The load families and the registration of a loaded task.
    ITaskLoadReport* loads = nullptr;
    // The kernel: whether it runs, and the current user.
    ITorvaneInternal* owner = nullptr;
    CCommandProcessor* executor = nullptr;
};

// FindTaskAsync's list form: E_INVALIDARG for a kind above 3, a null array,
// count 0 or only null keys; kKernelNotReady, with nothing built, while the
// kernel does not run; E_FAIL for kind 3 when no key is an offline-service
// link; E_UNEXPECTED without an executor; then S_OK once submitted, or the
// processors' refusal, after which Complete (E_ABORT) has been made. Scope
// (flags) 0: every task; 1: tasks that are not background tasks; 2: the
// background tasks; any other: none. The keys are copied before it returns.
// Interface thread.
[[nodiscard]] HRESULT FindTasksAsync(const TaskFindServices& services, uint32_t kind,
                                     const char16_t* const* keys, uint32_t count, uint32_t flags,
                                     os::IUnknown* callback, uint32_t cookie);
// The one-key form, through CFindTaskAdapter: E_INVALIDARG for a null key,
// else as the list form. Interface thread.
[[nodiscard]] HRESULT FindOneTaskAsync(const TaskFindServices& services, uint32_t kind,
                                       const char16_t* key, uint32_t flags, os::IUnknown* callback,
                                       uint32_t cookie);

class CTaskFindOperation final : public CStorageCommand,
                                 private CManagerLoadReport,
                                 private ISqlRowVisitor {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("F1CEDE52-1773-49BB-A44C-70126E9F3D6F");

    explicit CTaskFindOperation(const TaskFindServices& services);
    // Deleted before its completion (refused at submission, dropped at a
    // stop), it completes: the caller hears Complete (E_ABORT).
    ~CTaskFindOperation() override;
    CTaskFindOperation(const CTaskFindOperation&) = delete;
    CTaskFindOperation& operator=(const CTaskFindOperation&) = delete;

    // Copies the keys (CTaskFindKeys::Build, whose failures it answers) and
    // queues the lookups with the scope. Interface thread.
    [[nodiscard]] HRESULT Init(uint32_t kind, const char16_t* const* keys, uint32_t count,
                               uint32_t scope);

    const os::GUID* GetTypeId() override { return &kTypeId; }
    // A callback without IFindTaskCallback is never called; the search runs.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    HRESULT GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                        uint32_t* pCookie) override;

    // The lookups' rows go to the matching (kind 3's are kept). Serial DB worker.
    ISqlRowVisitor* GetRowVisitor(size_t position) override;
    // After the last lookup of kind 1: the base and file rows of the matched
    // BitTorrent tasks. Serial DB worker.
    int AfterStatement(size_t position) override;
    bool AlwaysInSavepoint() const override { return true; }
    // The matched rows to the loader. Interface thread.
    bool OnStatementDone(CStorageStatement* statement) override;
    // S_OK when a task was found, else S_FALSE. Interface thread.
    int Finish(HRESULT* pResult) override;
    void OnCompleted(HRESULT result) override;

private:
    // What a matched row said: its key, and for kind 1 its info hash.
    struct RowMatch {
        uint32_t key = 0;
        std::array<uint8_t, 20> infoId{};
    };

    // ISqlRowVisitor: a row that matches a key is recorded and, but for kind
    // 1, kept in the statement for the loader. Serial DB worker.
    bool OnRow(const CSqlRowReader& row) override;
    // The item step. Interface thread.
    void OnTaskLoaded(CTaskBasic* basic) override;
    void OnTaskLoadFailed(CTaskBasic*, HRESULT) override {}
    void OnNothingToLoad(HRESULT) override {}
    void OnLoadCompleted(HRESULT) override {}

    // Whether the statement's rows are lookup rows (a narrow pass's are not).
    static bool IsLookup(const CStorageStatement* statement);
    // After a narrow pass: the full rows of the tasks it matched, by id.
    int AddMatchRows(StatementId byId, StatementId byIdList);
    // The matched tasks the keeper holds, held until the search ends.
    void HoldMatchedBasics();
    // False when the task's category belongs to another user than the current one.
    bool IsCurrentUsers(CTaskBasic* basic) const;

    const TaskFindServices m_services;
    CAsyncCallbackHolder<IFindTaskCallback> m_callback;
    CTaskFindKeys m_keys;
    uint32_t m_scope = 0;
    // The lookup whose rows the worker reads now. Serial DB worker.
    CStorageStatement* m_visited = nullptr;
    // By task id: written by the matching (worker, or interface thread for
    // kind 3), read by the item step once the command is back.
    std::unordered_map<int64_t, RowMatch> m_matches;
    // The ids a narrow pass matched. Serial DB worker.
    std::vector<uint64_t> m_narrowMatchIds;
    std::unordered_map<int64_t, CTaskBasic*> m_basics;
    std::vector<os::ComPtr<CTaskBasic>> m_held;
    os::ComPtr<CTaskLoader> m_loader;
    uint32_t m_found = 0;
    bool m_completed = false;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
