/*
 * Runs the category commands against a test database and checks what a reload finds. Each test has
 * its own fixture and database; Create and Run change the rows, then Tree and Count read them back
 * through the select statements, so the links are judged by the order they rebuild rather than by
 * the statements built. The remaining tests cover rejected positions, sealed passwords and the
 * byte layout of the order data.
 */
#include "storage/category/CategoryStorageCommand.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/StorageTestSupport.h"
#include "storage/secret/SecretColumns.h"

namespace ZkTorvane {
namespace {

class CategoryStorageCommandTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on a database that did
    // not open.
    void SetUp() override { ASSERT_TRUE(m_db.OpenVerified()); }

    // Executes in append order and stops at the first failure; statements that already ran are not
    // undone here.
    bool Run(const CStorageCommand& command) {
        for (const auto& statement : command.GetStatements()) {
            if (!m_db.set.Execute(statement.get())) return false;
        }
        return true;
    }
    // Loads the rows (kSelectCategories) and answers the tree as "parent:children;" the
    // way the load rebuilds it.
    std::string Tree() {
        CStorageStatement load(StatementId::kSelectCategories);
        if (!m_db.set.Execute(&load)) return "<failed>";
        std::vector<CategoryLink> rows;
        for (size_t i = 0; i < load.GetRowCount(); ++i) {
            int32_t id = 0, parent = 0, next = 0;
            load.GetRow(i).GetInt32(0, &id);
            load.GetRow(i).GetInt32(1, &parent);
            load.GetRow(i).GetInt32(2, &next);
            rows.push_back({id, parent, next});
        }
        return testing::CategoryTree(rows);
    }
    // The view rows of one category.
    int64_t Count(const std::string& where) {
        // The select is not narrowed to one category, so rows are filtered here by column 2. where
        // is a category id in decimal, not an SQL condition; -1 reports a failed query, apart from
        // a true count of 0.
        CStorageStatement count(StatementId::kSelectCategoryViews);
        if (!m_db.set.Execute(&count)) return -1;
        int64_t n = 0;
        for (size_t i = 0; i < count.GetRowCount(); ++i) {
            int32_t category = 0;
            count.GetRow(i).GetInt32(2, &category);
            if (where == std::to_string(category)) ++n;
        }
        return n;
    }
    void Create(int32_t parent, std::vector<int32_t> siblings, size_t position) {
        CCategoryCreateCommand create;
        // View ids derive from the category id to stay distinct: category 2 gets views 20 and 21.
        const CategoryViewValues views[] = {
            {siblings[position] * 10, 0, siblings[position], -1},
            {siblings[position] * 10 + 1, 1, siblings[position], 0x01FFFFFFFFFFFF82}};
        // The null owner leaves out the counter statements, so only category and view rows are
        // written.
        ASSERT_EQ(S_OK, create.Build(parent, siblings, position, views, nullptr));
        ASSERT_TRUE(Run(create));
    }

    testing::TestDatabase m_db;
};

TEST_F(CategoryStorageCommandTest, TreeCreatedInsertedMovedAndPrunedReloadsInOrder) {
    Create(-1, {1}, 0);
    Create(-1, {1, 3}, 1);
    Create(-1, {1, 2, 3}, 1);  // inserted between 1 and 3
    EXPECT_EQ(Tree(), "r:1,2,3;");
    Create(2, {4}, 0);
    EXPECT_EQ(Tree(), "r:1,2,3;2:4;");

    // 3 moves below 2, after 4.
    const CategoryMove move[] = {{3, 2, -1, 2, 4, -1}};
    // Runs three updates: row 2 gets NextId -1, row 4 gets NextId 3, and row 3 gets parent 2 with
    // NextId -1.
    ASSERT_TRUE(Run(*CCategoryStorageCommand::MoveCategory(move)));
    EXPECT_EQ(Tree(), "r:1,2;2:4,3;");

    CCategoryDeleteCommand prune;
    const int32_t top[] = {1, 2};
    // Category 1 is the first sibling, so no link is rewritten; 2 becomes the head and keeps its
    // children and both views.
    ASSERT_EQ(S_OK, prune.DeleteCategory(top, 0));
    ASSERT_TRUE(Run(prune));
    EXPECT_EQ(Tree(), "r:2;2:4,3;");
    EXPECT_EQ(0, Count("1"));
    EXPECT_EQ(2, Count("2"));
}

TEST_F(CategoryStorageCommandTest, DeletingTheMiddleSiblingLinksItsNeighbours) {
    Create(-1, {1}, 0);
    Create(-1, {1, 2}, 1);
    Create(-1, {1, 2, 3}, 2);
    CCategoryDeleteCommand remove;
    const int32_t siblings[] = {1, 2, 3};
    // Position 1 yields Build(2, 1, 3): row 1's NextId changes from 2 to 3 before category 2 is
    // removed.
    ASSERT_EQ(S_OK, remove.DeleteCategory(siblings, 1));
    ASSERT_TRUE(Run(remove));
    EXPECT_EQ(Tree(), "r:1,3;");
}

TEST_F(CategoryStorageCommandTest, PositionPastTheChildrenAppendsNothing) {
    const int32_t siblings[] = {1};
    CCategoryCreateCommand create;
    // Position 1 equals the size, the first value out of range; the delete below tries one further
    // out.
    EXPECT_EQ(kIndexOutOfRange, create.Build(-1, siblings, 1, {}, nullptr));
    CCategoryDeleteCommand remove;
    EXPECT_EQ(kIndexOutOfRange, remove.DeleteCategory(siblings, 3));
    EXPECT_TRUE(create.GetStatements().empty());
    EXPECT_TRUE(remove.GetStatements().empty());
}

TEST_F(CategoryStorageCommandTest, TextsRoundTripAndPasswordsAreStoredSealed) {
    Create(-1, {1}, 0);
    // Quotes and $1 would be altered or break the SQL if the text were spliced into it; as a bound
    // value it must return unchanged.
    const std::u16string name = u"it's $1 \"x\"";
    // The leading zero byte shows that the length, not a terminator, decides how much is stored.
    const uint8_t secret[] = {0, 0xFF, '\'', 7};
    const uint8_t account[] = {'a', 'c', 'c'};
    ASSERT_TRUE(Run(*CCategoryStorageCommand::UpdateCategoryName(1, name)));
    ASSERT_TRUE(Run(*CCategoryStorageCommand::UpdateCategoryPassword(1, u"pass word")));
    ASSERT_TRUE(Run(*CCategoryStorageCommand::UpdateCategoryPassword_v2(1, secret)));
    ASSERT_TRUE(Run(*CCategoryStorageCommand::UpdateCategoryAccountPassword(1, account)));
    ASSERT_TRUE(Run(*CCategoryStorageCommand::UpdateCategoryIconIndex(1, 42)));
    CStorageStatement load(StatementId::kSelectCategories);
    ASSERT_TRUE(m_db.set.Execute(&load));
    const CSqlRow row = load.GetRow(0);
    std::u16string_view stored;
    ASSERT_TRUE(row.GetText(4, &stored));
    EXPECT_EQ(stored, name);
    int32_t icon = 0;
    row.GetInt32(7, &icon);
    EXPECT_EQ(42, icon);
    // No password reaches the file in the clear; each opens back unchanged.
    CSecretSealer& sealer = m_db.set.GetSealer();
    // The raw column is checked for the sealed form first, since ReadSecretText gives back the
    // opened text and could not show how it was stored.
    ASSERT_TRUE(row.GetText(10, &stored));
    EXPECT_TRUE(CSecretSealer::IsSealedText(stored));
    std::u16string password;
    ASSERT_EQ(ReadSecretText(sealer, row, 10, &password), S_OK);
    EXPECT_EQ(password, u"pass word");
    // Pairs each blob column with its clear bytes: 11 holds the account password, 12 the v2
    // password. The pointer pairs pick the vector's iterator constructor, copying 3 and 4 bytes.
    const struct {
        int column;
        std::vector<uint8_t> clear;
    } blobs[] = {{11, {account, account + 3}}, {12, {secret, secret + 4}}};
    for (const auto& blob : blobs) {
        SCOPED_TRACE(blob.column);
        const uint8_t* bytes = nullptr;
        size_t count = 0;
        ASSERT_TRUE(row.GetBlob(blob.column, &bytes, &count));
        EXPECT_TRUE(CSecretSealer::IsSealedBlob({bytes, count}));
        std::vector<uint8_t> opened;
        ASSERT_EQ(ReadSecretBlob(sealer, row, blob.column, &opened), S_OK);
        EXPECT_EQ(opened, blob.clear);
    }
    // An empty password is stored empty.
    ASSERT_TRUE(Run(*CCategoryStorageCommand::UpdateCategoryPassword(1, u"")));
    // Length 0 shows that the empty text was not sealed into something longer, nor stored as NULL,
    // whose length is NULL in SQL.
    EXPECT_EQ(testing::QueryRows(m_db.db(), "SELECT length(Password) FROM Category"), "0");
}

TEST_F(CategoryStorageCommandTest, OrderDataPacksLittleEndianAndReadsAShortTail) {
    const uint64_t ids[] = {0x0102030405060708ull, 9};
    const std::vector<uint8_t> packed = PackOrderData(ids);
    ASSERT_EQ(packed.size(), 16u);
    EXPECT_EQ(packed[0], 0x08);
    EXPECT_EQ(UnpackOrderData(packed.data(), packed.size()), std::vector<uint64_t>(ids, ids + 2));
    // Ten bytes hold the whole first id and then 09 00, which reads as 9 because the missing upper
    // bytes count as zero.
    EXPECT_EQ(UnpackOrderData(packed.data(), 10), (std::vector<uint64_t>{ids[0], 9}));
}

}  // namespace
}  // namespace ZkTorvane
