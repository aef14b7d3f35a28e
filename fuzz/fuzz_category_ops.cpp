// Category tree operations from the input (create, destroy, move, insert
// across parents, views), run on a category manager over a real task database:
// whatever is refused, the stored rows, replayed the way the load rebuilds the
// tree, give the tree in memory, and every stored view row is a view in memory.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "category/Category.h"
#include "category/CategoryMgr.h"
#include "category/CategoryView.h"
#include "foundation/command/CommandProcessor.h"
#include "foundation/command/MessageWindow.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "platform/MessageLoop.h"
#include "platform/file/File.h"
#include "storage/StorageCommand.h"
#include "storage/category/CategoryLoadCommand.h"
#include "storage/category/CategoryTreeOrder.h"
#include "storage/schema/TableVersionRegistry.h"
#include "storage/sql/SqliteDatabase.h"
#include "storage/sql/StatementTable.h"

using namespace ZkTorvane;

namespace {

// The kernel as the category manager sees it: an executor over a database of
// its own, no task manager, no user.
class CKernel final : public ITorvaneCategoryOwner,
                      public ICommandProcessorHost,
                      public IWindowMessageHandler {
public:
    // Any failed step ends the process, because no input could be judged without a working
    // database and executor. The window is created before the executor is initialised, and the
    // executor starts only once the statement set has been verified.
    CKernel() : m_window(this), m_executor(this) {
        auto folder = os::CreateTemporaryDirectory(u"zk_fuzz_category_ops_");
        if (!folder || !m_window.Create()) std::abort();
        CSqliteDatabase db;
        if (!db.Open(*folder + u"/TaskDb.dat")) std::abort();
        // The handle passes from the local db object to m_set, which keeps the connection open
        // after db goes out of scope at the end of the constructor.
        m_set.Open(db.Detach(), true, StatementTable, SqlMacroTable);
        m_set.Verify();
        if (m_set.GetState() != CStatementSet::kVerified || !m_executor.Init()) std::abort();
        // Runs are what is measured here, not the disk: no sync per command.
        if (sqlite3_exec(Db(), "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY", nullptr,
                         nullptr, nullptr) != SQLITE_OK)
            std::abort();
    }
    CCommandProcessor* GetCommandExecutor() override { return &m_executor; }
    CConfigurationStore* GetConfigurationStore() override { return nullptr; }
    // One object serves both as the version registry here and as the statement set below, so the
    // manager and the storage commands work on the same database.
    CTableVersionRegistry* GetTableVersionRegistry() override { return &m_set; }
    ICategoryTaskSource* GetTaskMgr() override { return nullptr; }
    IBatchOperationJournal* GetBatchOperationJournal() override { return nullptr; }
    // Returned by reference, so the empty name and the empty digest are members that live as long
    // as the kernel.
    const std::u16string& GetCurrentUserName() override { return m_none; }
    const std::vector<uint8_t>& GetPasswordDigest() override { return m_digest; }
    CMessageWindow* GetMessageWindow() override { return &m_window; }
    CStatementSet* GetStatementSet() override { return &m_set; }
    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) override {
        return m_executor.ProcessWindowMessage(window, message, wParam, lParam, pResult, mapId);
    }
    // Pumps until no storage command is left.
    void Flush() {
        // Storage commands run through the executor, so rows may be read only after this returns.
        // A queue that does not drain within the limit is treated as a failure and aborts.
        if (!os::PumpMessages([&] { return !m_executor.HasCommand(StorageCommandKind); }, 30000))
            std::abort();
    }
    sqlite3* Db() { return m_set.GetHandle(); }

private:
    CMessageWindow m_window;
    CCommandProcessor m_executor;
    CTableVersionRegistry m_set;
    std::u16string m_none;
    std::vector<uint8_t> m_digest;
};

// The identity the manager counts through.
class COuter final : public os::IUnknown {
public:
    HRESULT QueryInterface(const os::IID&, void**) override { return E_NOINTERFACE; }
    // The count is constant because the only instance is a static object that must never be freed
    // through a Release.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

// Walks parents before children. A root with children A and B, where A has a child A1, gives root,
// A, A1, B. The root is always in the list, so its size is never 0 and can be used as a modulus.
void Collect(CCategory* category, std::vector<CCategory*>* all) {
    all->push_back(category);
    for (size_t i = 0; i < category->GetChildCount(); ++i) Collect(category->GetChildAt(i), all);
}

// Children by parent id (-1 the root), in order.
using Shape = std::map<int32_t, std::vector<int32_t>>;

// A parent gets an entry only when it has a child, so leaves do not appear. The stored side is
// built the same way, which lets the two maps be compared directly. The cast to a signed id turns
// the root's id into -1.
void ShapeOf(CCategory* category, Shape* shape) {
    for (size_t i = 0; i < category->GetChildCount(); ++i) {
        CCategory* child = category->GetChildAt(i);
        (*shape)[static_cast<int32_t>(category->Id())].push_back(static_cast<int32_t>(child->Id()));
        ShapeOf(child, shape);
    }
}

// The callback may use the statement only during its call, since the next step replaces the row
// and the finalize ends it. SQL that cannot be prepared aborts the run.
template <class Row>
void ForEachRow(sqlite3* db, const char* sql, Row&& row) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
    sqlite3_finalize(statement);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Created on the first input and never deleted, so all inputs share one database and one
    // executor instead of paying for the set-up each time.
    static CKernel* kernel = new CKernel();
    static COuter outer;
    // Clears what the previous input stored. It has to come before the new manager loads, or old
    // categories would show up in this input's tree.
    if (sqlite3_exec(kernel->Db(), "DELETE FROM Category; DELETE FROM CategoryView", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        std::abort();
    std::unique_ptr<IKernelCategoryMgr> face = CCategoryMgr::Create(&outer, kernel);
    auto& manager = static_cast<CCategoryMgr&>(*face);
    if (FAILED(manager.Initialize())) std::abort();
    (void)manager.LoadInitiallyAsync(nullptr, 0);
    // The load is asynchronous, so it has to finish before the root is fetched and the first
    // operation runs.
    kernel->Flush();
    os::ComPtr<ICategory> rootFace;
    if (manager.GetRootCategory(rootFace.Put()) != S_OK) std::abort();
    auto* root = static_cast<CCategory*>(rootFace.Get());

    // Each operation takes four bytes: the kind, the target, a position and an extra value. A
    // remainder of one to three bytes is ignored, so an input of 10 bytes gives two operations.
    for (size_t at = 0; at + 4 <= size; at += 4) {
        // Collected again for each operation, because the one before may have destroyed or moved
        // categories and left old pointers dangling.
        std::vector<CCategory*> all;
        Collect(root, &all);
        CCategory* target = all[data[at + 1] % all.size()];
        // The remainder keeps the sign, so positions run from -5 to 5: byte 7 gives 1, byte 0xFF
        // gives -1 and byte 0x80 gives -2. Negative and too large positions are meant to reach the
        // manager, which may refuse them.
        const int32_t position = static_cast<int8_t>(data[at + 2]) % 6;
        const uint8_t extra = data[at + 3];
        switch (data[at] % 6) {
            case 0: {
                os::ComPtr<ICategory> child;
                (void)target->CreateChild(position, child.Put());
                break;
            }
            case 1:
                (void)target->DestroyChild(position);
                break;
            case 2: {
                // A negative position becomes a huge unsigned one here. An extra of 7 gives 2 as
                // the second position, a count of 2 and 3 as the last argument. The count is 1 or
                // 2, so it never runs past the array.
                const uint32_t positions[] = {static_cast<uint32_t>(position), extra % 5u};
                (void)target->MoveChild(positions, 1 + extra % 2, extra % 4);
                break;
            }
            case 3: {
                // The two picks can be any categories, including the root, the target itself or
                // the same one twice. With four categories an extra of 17 picks index 1 both times
                // and passes a count of 2.
                ICategory* moved[] = {all[extra % all.size()], all[(extra / 16) % all.size()]};
                (void)target->InsertChild(moved, 1 + extra % 2, position);
                break;
            }
            case 4: {
                os::ComPtr<ICategoryView> view;
                (void)target->CreateView(extra % 6, view.Put());
                break;
            }
            case 5:
                (void)target->DestroyView(extra % 6);
                // Uses the same range of 0 to 5 as the creation above, so later operations can hit
                // views made by earlier ones.
                break;
        }
    }
    // The operations' storage commands must be finished before the rows are compared with memory.
    kernel->Flush();

    std::vector<CategoryLink> rows;
    // The query asks for no order, because the order of the children is carried by NextId and
    // worked out from the links.
    ForEachRow(kernel->Db(), "SELECT CategoryId, ParentId, NextId FROM Category",
               [&](sqlite3_stmt* row) {
                   rows.push_back({sqlite3_column_int(row, 0), sqlite3_column_int(row, 1),
                                   sqlite3_column_int(row, 2)});
               });
    Shape stored, inMemory;
    for (const OrderedCategory& c : OrderCategoryRows(rows)) {
        auto& list = stored[c.parentId];
        // Each category goes in front of those already listed for its parent, so siblings that
        // arrive as 3, 2, 1 end up as 1, 2, 3. c.row is an index into rows, which must stay
        // unchanged until this loop ends.
        list.insert(list.begin(), rows[c.row].id);
    }
    ShapeOf(root, &inMemory);
    // Equality covers the parents, the children and the order of the children.
    if (stored != inMemory) std::abort();
    ForEachRow(kernel->Db(), "SELECT CategoryViewId, Type, CategoryId FROM CategoryView",
               [&](sqlite3_stmt* row) {
                   const uint32_t viewId = static_cast<uint32_t>(sqlite3_column_int(row, 0));
                   const int32_t categoryId = sqlite3_column_int(row, 2);
                   os::ComPtr<ICategoryView> view;
                   if (manager.GetCategoryViewFromId(viewId, view.Put()) != S_OK) std::abort();
                   auto* found = static_cast<CCategoryView*>(view.Get());
                   CCategory* category = found->Category();
                   if (found->Type() != static_cast<uint32_t>(sqlite3_column_int(row, 1)) ||
                       (category ? static_cast<int32_t>(category->Id()) : -1) != categoryId)
                       std::abort();
               });
    // The reference to the root is given up before the manager is shut down, so that none is held
    // from here while the tree is taken apart.
    rootFace = nullptr;
    manager.Uninitialize();
    return 0;
}
