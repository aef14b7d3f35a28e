// CCategoryLoadCommand: the start-up load of the category tree and its views. It
// reads the Category and CategoryView rows, rebuilds the tree through the category
// manager in a cycle-safe order, gives each view its id and its stored order, and
// appends one task-order query per view to itself, run in the same savepoint.
// A second load submitted before the first has completed is absorbed: it never
// runs and completes after the first. Rows are handled on the interface
// thread; the worker only reads view rows and appends statements. Owned by the
// executor once submitted.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/SearchCallbackHolder.h"
#include "storage/StorageCommand.h"

namespace ZkTorvane {

class CSecretSealer;

inline constexpr os::GUID CategoryLoadCommandKind =
    os::MakeGuid("FBEC5198-80EC-4856-B751-59FB481FA386");

// State-word bits of the category manager: the categories are loaded.
constexpr uint32_t kCategoriesLoadedBits = 2 | 4;
constexpr uint32_t kPendingTasksAssignedBit = 4;

// One Category row as the manager receives it. The passwords are opened (a value
// stored in the clear comes as it is); one sealed under no key at hand comes as
// none, and stays in the file as it is until a new password is set.
struct CategoryRowValues {
    int32_t id = -1;
    int32_t parentId = -1;  // -1: the root
    std::u16string name, description, defaultPath, iconPath, userName, password;
    int32_t iconIndex = 0;
    std::optional<std::vector<uint8_t>> accountPassword;  // at most its first 16 bytes
    std::optional<std::vector<uint8_t>> passwordV2;
};

// The category manager as the load drives it.
struct ICategoryLoadTarget {
    // Interface thread:
    // The manager's state word (kCategoriesLoadedBits, kPendingTasksAssignedBit).
    virtual uint32_t GetStateWord() = 0;
    // Creates the category at the front of its parent's children (the root for a
    // parent id that names no category) with the row's fields; the category, or
    // null when it could not be made (its views are then skipped too).
    virtual os::IUnknown* CreateLoadedCategory(const CategoryRowValues& row) = 0;
    // Raises the view-id counter; the view of that type of the category (the
    // aggregate view for -1), made when missing, with the id given, or null
    // when the category is not there.
    virtual os::IUnknown* AssignViewId(int32_t categoryId, int32_t type, int32_t viewId) = 0;
    // Orders the view from the rows of its order query, or from the tasks it
    // holds when rows is null: by the stored sort property (packed, as the
    // view's row holds it) when it has keys, else by the type's default with
    // orderData applied after.
    virtual void ApplyViewOrder(os::IUnknown* view, const CStorageStatement* rows,
                                const std::vector<uint64_t>& orderData,
                                int64_t packedSortProperty) = 0;
    // Gives each task listed before the tree existed its category, passes it
    // to the views, and sets kCategoriesLoadedBits.
    virtual void AssignPendingTasks() = 0;
    // Counters still -1 become 0; views without an id get ids and inserts.
    virtual void StoreNewViews() = 0;
    // Serial DB worker: the view's task-order query (kSelectTaskColumns) for the
    // stored sort property (packed) or, without keys, the type's default; built
    // from the values alone, touching no category object. Null skips the query.
    virtual std::unique_ptr<CStorageStatement> BuildViewOrderQuery(int32_t categoryId,
                                                                   int32_t viewId, int32_t type,
                                                                   int64_t packedSortProperty) = 0;

protected:
    ~ICategoryLoadTarget() = default;
};

// The caller's callback of a category load: one CategoryLoaded per category
// made and one CategoryViewLoaded per view given its id, then Complete.
// Interface thread.
struct ICategoryLoadCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("3B12B65D-FEC7-48B9-AB16-B6C4592B2DEE");
    virtual void CategoryLoaded(os::IUnknown* source, uint32_t cookie, os::IUnknown* category) = 0;
    virtual void CategoryViewLoaded(os::IUnknown* source, uint32_t cookie, os::IUnknown* view) = 0;
    virtual void Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;
};

class CCategoryLoadCommand final : public CStorageCommand {
public:
    // REQUIRES: target and sealer (the database's) outlive the command.
    // Interface thread.
    CCategoryLoadCommand(ICategoryLoadTarget* target, CSecretSealer* sealer)
        : m_target(target), m_sealer(sealer) {}

    const os::GUID* GetTypeId() override { return &CategoryLoadCommandKind; }
    uint32_t GetFlags() override { return kCommandAbsorbsAny | kCommandSearchesRunningAndFinished; }
    // Takes over another category load only. Interface thread.
    int TryAbsorb(CCommand* command) override;
    int IsCancelled() override;
    // An absorbed load completes with 0 (the base would answer E_ABORT for it):
    // the first load's categories are its categories. Interface thread.
    HRESULT OnResult(HRESULT result) override;
    // 1 when the categories are loaded already (then completes at once and queues
    // nothing); else appends kSelectCategories and kSelectCategoryViews and
    // answers 0. Interface thread.
    int QueueStatements();
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    HRESULT GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                        uint32_t* pCookie) override;

    // After kSelectCategoryViews: one order query per view row of a known type. Serial DB worker.
    int AfterStatement(size_t position) override;
    bool AlwaysInSavepoint() const override { return true; }
    // The categories build the tree, the views get their ids, the rest order
    // one view each. Interface thread.
    bool OnStatementDone(CStorageStatement* statement) override;
    // Leftover views ordered from their tasks, then Complete. Interface thread.
    void OnCompleted(HRESULT result) override;

private:
    void BuildCategoryTree(const CStorageStatement& rows);
    void LoadViews(const CStorageStatement& rows);
    void ReportView(os::IUnknown* view);

    struct ViewEntry {
        os::IUnknown* view;  // the manager's, alive while the manager is
        std::vector<uint64_t> orderData;
        int64_t packedSortProperty;
    };
    ICategoryLoadTarget* m_target;
    CSecretSealer* m_sealer;
    CSearchCallbackHolder<ICategoryLoadCallback> m_completion;
    // Written by the worker before the command is handed back, read after.
    std::map<const CStorageStatement*, int32_t> m_orderQueryViews;
    std::map<int32_t, ViewEntry> m_entries;
    // Set on the interface thread while the command is queued; the worker reads it
    // only after taking the command from the queue.
    bool m_absorbed = false;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
