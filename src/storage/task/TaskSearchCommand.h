// CTaskSearchCommand: finds the ids of the tasks whose name (or BitTorrent display
// name) contains a keyword, inside a view's task filter and one or all categories.
// The keyword is bound as a LIKE pattern, so "%" and "_" in it keep their LIKE
// meaning and nothing in it reaches the SQL text. Built and completed on the
// interface thread, run on the serial DB worker; owned by the executor once
// submitted.
#pragma once

#include <memory>

#include "platform/sync/ThreadChecker.h"
#include "storage/SearchCallbackHolder.h"
#include "storage/StorageCommand.h"
#include "storage/task/TaskSearchRequest.h"

namespace ZkTorvane {

inline constexpr os::GUID TaskSearchCommandKind =
    os::MakeGuid("F0BCB65B-D87A-4195-9EA4-2D6F616729EB");

// "%" + keyword + "%".
std::u16string SearchPattern(std::u16string_view keyword);
// Splices the filter (or "1" without one) at $?1$ and binds its values from ?10.
// False when the filter's text was refused.
bool ApplyTaskFilter(CStorageStatement* statement, const CTaskFilterSql& filter);

class CTaskSearchCommand final : public CStorageCommand {
public:
    CTaskSearchCommand() = default;
    ~CTaskSearchCommand() override = default;

    const os::GUID* GetTypeId() override { return &TaskSearchCommandKind; }
    // Keeps a reference to the request and appends the statement of its kind: S_OK;
    // E_POINTER for null; E_INVALIDARG for another kind or a refused filter
    // (nothing appended). Interface thread.
    [[nodiscard]] HRESULT Start(ITaskSearchRequest* request);
    // Keeps callback as ISubsetFilterCallback (E_NOINTERFACE, nothing
    // kept, without it; null clears it) and source with a reference each.
    // Interface thread.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    HRESULT GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                        uint32_t* pCookie) override;

    // Hands the ids of the rows to the request. Interface thread.
    bool OnStatementDone(CStorageStatement* statement) override;
    // The callback's Complete. Interface thread.
    void OnCompleted(HRESULT result) override;

    // kSearchByName and kSearchBtByDisplayName. Interface thread.
    static std::unique_ptr<CStorageStatement> BuildNameSearch(std::u16string_view keyword,
                                                              uint32_t categoryId,
                                                              const CTaskFilterSql& filter);
    static std::unique_ptr<CStorageStatement> BuildDisplayNameSearch(std::u16string_view keyword,
                                                                     uint32_t categoryId,
                                                                     const CTaskFilterSql& filter);

private:
    // The request is held here, not only through the source: a null callback or a
    // cancel clears the source, and the rows still have to reach the request.
    os::ComPtr<ITaskSearchRequest> m_request;
    CSearchCallbackHolder<ISubsetFilterCallback> m_completion;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
