/*
 * Runs category loads through the fixture's executor and database, with one FakeManager acting as
 * both the load's target and its callback. Each test writes rows by SQL, submits a load, waits
 * until it has finished and compares what the fake recorded. The tree and the view orderings are
 * recorded as short strings, so one comparison covers both content and sequence. The last test
 * needs no executor, since its command completes while queueing.
 */
#include "storage/category/CategoryLoadCommand.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "storage/category/CategoryStorageCommand.h"
#include "storage/task/TaskRowSupport.h"
#include "storage/task/TaskStorageTestSupport.h"

namespace ZkTorvane {
namespace {

// A plain object standing for a category or a view.
class CThing : public os::IUnknown {
public:
    using Interfaces = os::InterfaceMap<os::IUnknown>;
    // The category or view id, which lets ApplyViewOrder tell from the bare pointer which view it
    // was given.
    int32_t id = 0;

protected:
    virtual ~CThing() = default;
};

// The callback as a script sink answers it: by the literal id the binding knows.
struct IScriptCategoryLoadCallback : ICategoryLoadCallback {
    static constexpr os::IID kIid = os::MakeGuid("3B12B65D-FEC7-48B9-AB16-B6C4592B2DEE");
};

// The category manager's side of the load, recording what it is asked.
class FakeManager : public ICategoryLoadTarget, public IScriptCategoryLoadCallback {
public:
    using Interfaces = os::InterfaceMap<IScriptCategoryLoadCallback>;
    // Starts with no bit set, so QueueStatements really queues the load.
    uint32_t state = 0;
    std::map<int32_t, std::vector<int32_t>> children;  // replayed creation at the front
    std::map<int32_t, os::ComPtr<CThing>> categories;
    std::map<int32_t, CategoryRowValues> rows;    // as created, by category id
    std::map<int32_t, os::ComPtr<CThing>> views;  // by view id
    std::string ordered;                          // "viewId:rows|ids" per ordering
    std::vector<std::string> completions;         // "cookie:result" per Complete
    int loadedCategories = 0, loadedViews = 0, completes = 0, assigned = 0;
    // Starts as a failure, so S_OK here can only have come from Complete.
    HRESULT result = E_UNEXPECTED;

    uint32_t GetStateWord() override { return state; }
    os::IUnknown* CreateLoadedCategory(const CategoryRowValues& row) override {
        // A parent not created so far counts as the root, which makes a wrong creation order show
        // up in Tree().
        const int32_t parent = categories.count(row.parentId) ? row.parentId : -1;
        // Inserting at the front reverses the sequence: siblings created as 3, 2, 1 read 1, 2, 3.
        children[parent].insert(children[parent].begin(), row.id);
        rows[row.id] = row;
        auto thing = os::ComObject<CThing>::Create();
        thing->id = row.id;
        // The map keeps the reference and the caller gets a borrowed pointer, as with the real
        // manager's objects.
        return (categories[row.id] = thing).Get();
    }
    os::IUnknown* AssignViewId(int32_t categoryId, int32_t, int32_t viewId) override {
        // -1 stands for the aggregate view and needs no category.
        if (categoryId != -1 && !categories.count(categoryId)) return nullptr;
        auto thing = os::ComObject<CThing>::Create();
        thing->id = viewId;
        return (views[viewId] = thing).Get();
    }
    void ApplyViewOrder(os::IUnknown* view, const CStorageStatement* rows,
                        const std::vector<uint64_t>& orderData, int64_t) override {
        // "20:1|7,9, " means view 20, one query row, stored ids 7 and 9. A dash in place of the
        // count means that rows was null.
        ordered += std::to_string(static_cast<CThing*>(view)->id) + ":" +
                   (rows ? std::to_string(rows->GetRowCount()) : "-") + "|";
        for (uint64_t id : orderData) ordered += std::to_string(id) + ",";
        ordered += " ";
    }
    void AssignPendingTasks() override {
        ++assigned;
        // Sets bit 4 too, which is what stops the command from asking a second time.
        state |= kCategoriesLoadedBits;
    }
    void StoreNewViews() override {}
    std::unique_ptr<CStorageStatement> BuildViewOrderQuery(int32_t categoryId, int32_t, int32_t,
                                                           int64_t) override {
        // The filter decides the path a view takes: a category without tasks yields no rows, and
        // its view is left to OnCompleted.
        auto query = std::make_unique<CStorageStatement>(StatementId::kSelectTaskColumns);
        CSqlFragment filter(CSqlLiteral(u"CategoryId = "));
        filter.AppendInt64(categoryId);
        query->SetTextParam(1, CSqlFragment(CSqlLiteral(u"Name")));
        query->SetTextParam(2, filter);
        return query;
    }
    void CategoryLoaded(os::IUnknown*, uint32_t, os::IUnknown*) override { ++loadedCategories; }
    void CategoryViewLoaded(os::IUnknown*, uint32_t, os::IUnknown*) override { ++loadedViews; }
    void Complete(os::IUnknown*, HRESULT hr, uint32_t cookie) override {
        ++completes;
        result = hr;
        completions.push_back(std::to_string(cookie) + ":" + std::to_string(hr));
    }
    std::string Tree() const { return testing::FormatCategoryTree(children); }

protected:
    virtual ~FakeManager() = default;
};

class CategoryLoadCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fixture.Init());
        m_manager = os::ComObject<FakeManager>::Create();
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void Sql(const std::string& sql) { ASSERT_TRUE(testing::Exec(m_fixture.db.db(), sql)); }
    void Load() {
        auto command =
            std::make_unique<CCategoryLoadCommand>(m_manager.Get(), &m_fixture.db.set.GetSealer());
        ASSERT_EQ(S_OK, command->SetCallback(m_manager.Get(), m_manager.Get(), 3));
        ASSERT_EQ(0, command->QueueStatements());
        // Counted before Submit, because the command may finish at any moment after it.
        const size_t before = m_fixture.host.finished().size();
        ASSERT_EQ(S_OK, m_fixture.host.executor().Submit(std::move(command)));
        ASSERT_TRUE(m_fixture.WaitFinished(before + 1));
    }
    testing::TaskStorageFixture m_fixture;
    os::ComPtr<FakeManager> m_manager;
};

TEST_F(CategoryLoadCommandTest, StoredChainsAndViewsReloadInOrder) {
    // Rows stored child first and against their chain order.
    Sql("INSERT INTO Category(CategoryId, ParentId, NextId, Name) VALUES"
        "(4, 2, -1, 'child'), (3, -1, -1, 'C'), (1, -1, 2, 'A'), (2, -1, 3, 'B')");
    // Puts the tasks in category 2, so only view 20 gets a row from its query; categories 3 and -1
    // match none.
    Sql("UPDATE TaskBase SET CategoryId=2");
    // The blob has nine bytes: eight that read as 7 with the lowest byte first, then a lone 09
    // that reads as 9.
    Sql("INSERT INTO CategoryView(CategoryViewId, Type, CategoryId, OrderData) VALUES"
        "(20, 0, 2, x'070000000000000009'), (21, 5, 2, NULL), (30, 0, 3, NULL),"
        "(90, 1, 99, NULL), (1, 0, -1, NULL)");
    Load();
    // NextId chains the root's children as 1 to 2 to 3, and 4 is the only child of 2.
    EXPECT_EQ(m_manager->Tree(), "r:1,2,3;2:4;");
    EXPECT_EQ(m_manager->loadedCategories, 4);
    // View 20 ordered from its query's row with the stored ids (the short tail
    // taken as far as it goes); 30 and 1 from their tasks; 21 (type 5) and 90 (no
    // category) skipped.
    EXPECT_EQ(m_manager->ordered, "20:1|7,9, 1:-| 30:-| ");
    // Views 20, 1 and 30. The first is reported with its query, the other two at completion in id
    // order.
    EXPECT_EQ(m_manager->loadedViews, 3);
    EXPECT_EQ(m_manager->completes, 1);
    EXPECT_EQ(m_manager->result, S_OK);
    // Four order queries and the completion each check the bit, but only the first check finds it
    // clear.
    EXPECT_EQ(m_manager->assigned, 1);
}

TEST_F(CategoryLoadCommandTest, CorruptLinksLoadWithoutHanging) {
    // Category 1 is its own parent and successor, 2 and 3 are each other's, and the last row uses
    // the id that stands for the root.
    Sql("INSERT INTO Category(CategoryId, ParentId, NextId) VALUES"
        "(1, 1, 1), (2, 3, 3), (3, 2, 2), (-1, -1, -1)");
    Load();
    // The row with id -1 is not created.
    EXPECT_EQ(m_manager->loadedCategories, 3);
    // The loop between 2 and 3 is cut at 3, which goes to the root and keeps 2 as its child.
    EXPECT_EQ(m_manager->Tree(), "r:1,3;3:2;");
}

TEST_F(CategoryLoadCommandTest, ASecondLoadIsAbsorbedAndReportsSuccessAfterTheFirst) {
    Sql("INSERT INTO Category(CategoryId, ParentId, NextId) VALUES (1, -1, -1)");
    Sql("INSERT INTO CategoryView(CategoryViewId, Type, CategoryId) VALUES (10, 0, 1)");
    const size_t before = m_fixture.host.finished().size();
    // Submitted back to back without a wait, so that the second load meets the first before it has
    // completed. The cookies tell their completions apart.
    for (uint32_t cookie : {3u, 4u}) {
        auto command =
            std::make_unique<CCategoryLoadCommand>(m_manager.Get(), &m_fixture.db.set.GetSealer());
        ASSERT_EQ(S_OK, command->SetCallback(m_manager.Get(), m_manager.Get(), cookie));
        ASSERT_EQ(0, command->QueueStatements());
        (void)m_fixture.host.executor().Submit(std::move(command));
    }
    ASSERT_TRUE(m_fixture.WaitFinished(before + 2));
    // Result 0 is S_OK. The sequence matters as well: cookie 4 may complete only once the first
    // load's categories are there.
    EXPECT_EQ(m_manager->completions, (std::vector<std::string>{"3:0", "4:0"}));
    EXPECT_EQ(m_manager->loadedCategories, 1) << "the tree is read once";
    EXPECT_EQ(m_manager->loadedViews, 1);
    // The second command's own result, which would be E_ABORT if OnResult left an absorbed load to
    // the base class.
    EXPECT_EQ(m_fixture.host.finished()[before + 1].result, S_OK);
}

// Sealed passwords load opened; a password stored in the clear loads as it is,
// one that does not open loads as none.
TEST_F(CategoryLoadCommandTest, PasswordsLoadOpened) {
    Sql("INSERT INTO Category(CategoryId, ParentId, NextId) VALUES (1, -1, 2), (2, -1, 3),"
        "(3, -1, -1)");
    const std::vector<uint8_t> account(20, 'a');  // only the first 16 bytes load
    const uint8_t v2[] = {0, 1, 2};
    // Row 1 is written by the storage commands' own statements, so the load has to open what they
    // store. They run directly on the set, without the executor.
    for (auto& command : {CCategoryStorageCommand::UpdateCategoryPassword(1, u"secret"),
                          CCategoryStorageCommand::UpdateCategoryAccountPassword(1, account),
                          CCategoryStorageCommand::UpdateCategoryPassword_v2(1, v2)}) {
        for (const auto& statement : command->GetStatements())
            ASSERT_TRUE(m_fixture.db.set.Execute(statement.get()));
    }
    // The account password has two bytes, under the limit of 16, and must load without padding.
    Sql("UPDATE Category SET Password='plain', AccountPassword=x'0102' WHERE CategoryId=2");
    // Sealed under another key: the marker with bytes that open under none.
    Sql("UPDATE Category SET Password=char(127) || 'ZKS1:AAAA', Password_v2=x'7F5A4B5301' || "
        "zeroblob(40) WHERE CategoryId=3");
    Load();
    // Category 3 is created too: a password that does not open costs only that field, not the row.
    ASSERT_EQ(m_manager->rows.size(), 3u);
    const CategoryRowValues& sealed = m_manager->rows[1];
    EXPECT_EQ(sealed.password, u"secret");
    EXPECT_EQ(sealed.accountPassword, std::vector<uint8_t>(16, 'a'));
    EXPECT_EQ(sealed.passwordV2, std::vector<uint8_t>(v2, v2 + 3));
    const CategoryRowValues& clear = m_manager->rows[2];
    EXPECT_EQ(clear.password, u"plain");
    EXPECT_EQ(clear.accountPassword, (std::vector<uint8_t>{1, 2}));
    // Password_v2 was never written for category 2.
    EXPECT_EQ(clear.passwordV2, std::nullopt);
    const CategoryRowValues& unopened = m_manager->rows[3];
    // The text password has no separate state for none, so it reads as empty where the blob below
    // has no value.
    EXPECT_EQ(unopened.password, u"");
    EXPECT_EQ(unopened.passwordV2, std::nullopt);
}

TEST_F(CategoryLoadCommandTest, AlreadyLoadedCompletesAtOnce) {
    // Both bits are set; either one alone would still queue a load.
    m_manager->state = kCategoriesLoadedBits;
    // Stays on the stack and is never submitted, so there is nothing to wait for: Complete arrives
    // inside QueueStatements.
    CCategoryLoadCommand command(m_manager.Get(), &m_fixture.db.set.GetSealer());
    ASSERT_EQ(S_OK, command.SetCallback(m_manager.Get(), m_manager.Get(), 3));
    EXPECT_EQ(1, command.QueueStatements());
    EXPECT_TRUE(command.GetStatements().empty());
    EXPECT_EQ(m_manager->completes, 1);
}

}  // namespace
}  // namespace ZkTorvane
