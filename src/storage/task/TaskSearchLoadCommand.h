// CTaskSearchLoadCommand: finds the tasks whose name (or BitTorrent display name)
// contains a keyword inside a view description's filter, and in the same savepoint
// reads the base rows of every match, so that the filter gets loaded tasks. The
// rows go to the task loader (the task layer's, through ITaskSearchLoader), which
// creates what is not in memory and reports each task found. Built and completed
// on the interface thread, run on the serial DB worker; owned by the executor once
// submitted. Two priorities: 0, or -10 to run ahead.
#pragma once

#include "platform/sync/ThreadChecker.h"
#include "storage/SearchCallbackHolder.h"
#include "storage/StorageCommand.h"
#include "storage/task/TaskSearchRequest.h"

namespace ZkTorvane {

inline constexpr os::GUID TaskSearchLoadCommandKind =
    os::MakeGuid("038F58D1-195B-444E-BF4E-BBBE51DDC5D4");

// The task loader of the task layer, which owns the task basics and objects.
// Interface thread.
struct ITaskSearchLoader {
    // Creates a task basic for every matched start-up list row not in
    // memory yet, as the start-up load does.
    virtual void AddMatchedTaskBasics(const CStorageStatement& rows) = 0;
    // Creates or fills the task objects of one base-level load statement and
    // reports each task found with the command's ReportFoundTask.
    virtual void ProcessLoadRows(const CStorageStatement& rows) = 0;
    // After the last statement: lets the matches go.
    virtual void NotifyLoadedTasks() = 0;

protected:
    ~ITaskSearchLoader() = default;
};

// The caller's callback of a search with loading: one ItemFound per task found
// (its basic), then Complete with the search's result.
struct ICategoryViewSubsetFilter2Callback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("E0854016-CC2A-4C3B-829E-680F766C841F");
    virtual void ItemFound(os::IUnknown* source, uint32_t cookie, os::IUnknown* task) = 0;
    virtual void Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;
};

class CTaskSearchLoadCommand : public CStorageCommand {
public:
    explicit CTaskSearchLoadCommand(int32_t priority) : m_priority(priority) {}
    // Deleted started but never completed (refused at submission, dropped at a
    // stop), it tells the callback Complete with E_ABORT. Interface thread.
    ~CTaskSearchLoadCommand() override;

    const os::GUID* GetTypeId() override { return &TaskSearchLoadCommandKind; }
    int32_t GetPriority() override { return m_priority; }
    // Keeps a reference to the request, and the loader (REQUIRES: it outlives the
    // command), and appends the search of the request's kind: S_OK; E_POINTER for a null request or
    // loader; E_INVALIDARG for another kind or a refused filter (nothing appended). Interface
    // thread.
    [[nodiscard]] HRESULT Start(ITaskSearchRequest* request, ITaskSearchLoader* loader);
    // As CTaskSearchCommand::SetCallback, for ICategoryViewSubsetFilter2Callback.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    HRESULT GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                        uint32_t* pCookie) override;
    // A task found: to the request (AppendFoundTask), then through the
    // callback's ItemFound. The loader calls it. Interface thread.
    void ReportFoundTask(os::IUnknown* task);

    // After the search: appends the base-level loads of the matches by family and
    // answers 0, so that they run next in this savepoint. Serial DB worker.
    int AfterStatement(size_t position) override;
    bool AlwaysInSavepoint() const override { return true; }
    // Rows to the loader. Interface thread.
    bool OnStatementDone(CStorageStatement* statement) override;
    // The loader's notification, then Complete. Interface thread.
    void OnCompleted(HRESULT result) override;

    // kSearchLoadByName and kSearchLoadBtByDisplayName. Interface thread.
    static std::unique_ptr<CStorageStatement> BuildNameSearchRows(std::u16string_view keyword,
                                                                  const CTaskFilterSql& filter);
    static std::unique_ptr<CStorageStatement> BuildDisplayNameSearchRows(
        std::u16string_view keyword, const CTaskFilterSql& filter);

private:
    // The callback's Complete, if there is one.
    void TellComplete(HRESULT result);

    const int32_t m_priority;
    os::ComPtr<ITaskSearchRequest> m_request;
    ITaskSearchLoader* m_loader = nullptr;
    CSearchCallbackHolder<ICategoryViewSubsetFilter2Callback> m_completion;
    bool m_completed = false;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
