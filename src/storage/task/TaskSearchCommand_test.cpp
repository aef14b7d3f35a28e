/*
 * Runs the name and display-name searches against a small seeded database, then the whole command
 * through the executor. The builder tests execute a statement directly through Run and compare the
 * ids as text such as "1,2". The executor tests submit a command, wait for it to finish and look
 * at what CFakeRequest collected. That one object plays both the request that receives the ids and
 * the callback that receives the result.
 */
#include "storage/task/TaskSearchCommand.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/task/TaskRowSupport.h"
#include "storage/task/TaskStorageTestSupport.h"

namespace ZkTorvane {
namespace {

// A subset filter stand-in: the request fields and what the search hands back.
class CFakeRequest : public ITaskSearchRequest, public ISubsetFilterCallback {
public:
    using Interfaces = os::InterfaceMap<ITaskSearchRequest, ISubsetFilterCallback>;
    int32_t kind = kSearchByName;
    std::u16string keyword;
    uint32_t category = kAllCategories;
    CTaskFilterSql filter;
    std::vector<uint64_t> ids;
    int completions = 0;
    // Starts as a failure code, so S_OK can come only from Complete.
    HRESULT result = E_UNEXPECTED;

    int32_t GetSearchKind() override { return kind; }
    std::u16string GetKeyword() override { return keyword; }
    uint32_t GetCategoryId() override { return category; }
    void GetTaskFilter(CTaskFilterSql* pFilter) override { *pFilter = filter; }
    void SetResultTaskIds(std::vector<uint64_t> found) override { ids = std::move(found); }
    void AppendFoundTask(os::IUnknown*) override {}
    void Complete(os::IUnknown*, HRESULT hr, uint32_t) override {
        ++completions;
        result = hr;
    }

protected:
    virtual ~CFakeRequest() = default;
};

class TaskSearchCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_db.OpenVerified());
        // The names separate the cases: 1 and 2 contain "abc" in different case, 3 has a literal
        // "_", and 4 has "abc" in its display name alone.
        const struct {
            int64_t id;
            const char16_t* name;
            int32_t category;
            const char16_t* displayName;  // null: not a BitTorrent task
        } tasks[] = {{1, u"xabcx", 3, nullptr},
                     {2, u"ABC.iso", 4, nullptr},
                     {3, u"a_c.txt", 3, nullptr},
                     {4, u"torrent", 3, u"Show abc"},
                     {5, u"zzz", 4, nullptr}};
        for (const auto& t : tasks) {
            ASSERT_TRUE(testing::InsertTask(m_db.set, t.id, u"http://a/b", t.name, t.category));
            // Null only suppresses the BtTask row; the stored display name is the literal in the
            // statement below, not this field.
            if (!t.displayName) continue;
            ASSERT_TRUE(testing::Exec(m_db.db(), "INSERT INTO BtTask(TaskId, DisplayName) VALUES(" +
                                                     std::to_string(t.id) + ",'Show abc')"));
        }
    }
    // Joins the ids in the order the rows arrive, so the expectations fix that order too. The
    // bracketed texts cannot equal an id list, so a build or run failure shows up in the
    // comparison.
    std::string Run(std::unique_ptr<CStorageStatement> statement) {
        if (!statement) return "<unbuilt>";
        if (!m_db.set.Execute(statement.get()))
            return "<failed " + std::to_string(statement->GetFailure()) + ">";
        std::string ids;
        for (size_t i = 0; i < statement->GetRowCount(); ++i) {
            int64_t id = 0;
            statement->GetRow(i).GetInt64(0, &id);
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
        }
        return ids;
    }
    testing::TestDatabase m_db;
};

// The empty keyword becomes "%%" and matches every name, so the category alone decides: 4 leaves
// tasks 2 and 5. The keyword with SQL in it is bound as a pattern and finds nothing.
TEST_F(TaskSearchCommandTest, FindsByNameAndDisplayNameInOneOrAllCategories) {
    const CTaskFilterSql none;
    struct Case {
        const char16_t* keyword;
        bool display;
        uint32_t category;
        const char* found;
    } cases[] = {
        {u"abc", false, kAllCategories, "1,2"},
        {u"abc", false, 3, "1"},
        {u"a_c", false, kAllCategories, "1,2,3"},  // "_" keeps its LIKE meaning
        {u"", false, 4, "2,5"},
        {u"abc", true, kAllCategories, "4"},
        {u"abc", true, 4, ""},
        {u"'); DROP TABLE TaskBase; --", false, kAllCategories, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.found) + (c.display ? " display" : " name"));
        auto statement =
            c.display ? CTaskSearchCommand::BuildDisplayNameSearch(c.keyword, c.category, none)
                      : CTaskSearchCommand::BuildNameSearch(c.keyword, c.category, none);
        EXPECT_EQ(Run(std::move(statement)), c.found);
    }
}

TEST_F(TaskSearchCommandTest, FilterValuesAreBoundSoQuotesAndDollarsFilterExactly) {
    CStorageStatement update(StatementId::kUpdateTaskBaseSavePathNameDescription);
    // A quote would end an SQL literal and "$1$" resembles a splice point, so this value would go
    // wrong if it were written into the text.
    update.SetTextValueFromString(0, u"o'brien $1$");
    update.SetTextValueFromString(1, u"ABC.iso");
    update.SetInt64Param(3, 2);
    ASSERT_TRUE(m_db.set.Execute(&update));
    CTaskFilterSql filter;
    filter.sql = CSqlFragment(CSqlLiteral(u"SavePath = ?10"));
    filter.textValues = {u"o'brien $1$"};
    EXPECT_EQ(Run(CTaskSearchCommand::BuildNameSearch(u"", kAllCategories, filter)), "2");
    // The filter is an equality, not LIKE: this value is a prefix of the stored path and must not
    // match.
    filter.textValues = {u"o'brien"};
    EXPECT_EQ(Run(CTaskSearchCommand::BuildNameSearch(u"", kAllCategories, filter)), "");
}

TEST_F(TaskSearchCommandTest, StartRefusesNullAndUnknownKinds) {
    CTaskSearchCommand command;
    EXPECT_EQ(E_POINTER, command.Start(nullptr));
    os::ComPtr<CFakeRequest> request = os::ComObject<CFakeRequest>::Create();
    request->kind = 2;
    EXPECT_EQ(E_INVALIDARG, command.Start(request.Get()));
    // Both refusals return before AddStatement, so the command stays empty.
    EXPECT_TRUE(command.GetStatements().empty());
}

TEST_F(TaskSearchCommandTest, RowsReachTheRequestWithoutACallback) {
    testing::TaskStorageFixture fixture;
    ASSERT_TRUE(fixture.Init());  // one task, id 7, named "file.bin"
    os::ComPtr<CFakeRequest> request = os::ComObject<CFakeRequest>::Create();
    request->keyword = u"file";
    auto command = std::make_unique<CTaskSearchCommand>();
    ASSERT_EQ(S_OK, command->Start(request.Get()));
    // A null callback clears the source too, so the ids can arrive only through the reference
    // Start took.
    ASSERT_EQ(S_OK,
              command->SetCallback(nullptr, static_cast<ITaskSearchRequest*>(request.Get()), 5));
    // Ownership moves to the executor here, so the checks below go through the request.
    ASSERT_EQ(S_OK, fixture.host.executor().Submit(std::move(command)));
    ASSERT_TRUE(fixture.WaitFinished(1));
    EXPECT_EQ(request->ids, std::vector<uint64_t>{testing::kTask});
}

TEST_F(TaskSearchCommandTest, CompletesThroughTheCallback) {
    testing::TaskStorageFixture fixture;
    ASSERT_TRUE(fixture.Init());
    os::ComPtr<CFakeRequest> request = os::ComObject<CFakeRequest>::Create();
    // Not part of "file.bin": a search that finds nothing still completes once, with S_OK.
    request->keyword = u"nothing";
    auto command = std::make_unique<CTaskSearchCommand>();
    ASSERT_EQ(S_OK, command->Start(request.Get()));
    // Both interface bases convert to os::IUnknown, so each cast names the one to go through.
    ASSERT_EQ(S_OK, command->SetCallback(static_cast<ISubsetFilterCallback*>(request.Get()),
                                         static_cast<ITaskSearchRequest*>(request.Get()), 5));
    ASSERT_EQ(S_OK, fixture.host.executor().Submit(std::move(command)));
    ASSERT_TRUE(fixture.WaitFinished(1));
    EXPECT_EQ(1, request->completions);
    EXPECT_EQ(S_OK, request->result);
    EXPECT_TRUE(request->ids.empty());
}

}  // namespace
}  // namespace ZkTorvane
