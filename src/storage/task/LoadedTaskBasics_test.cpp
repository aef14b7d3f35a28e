/*
 * Feeds hand-built statement rows to the short-row loader and checks which become basics and with
 * what values. One test calls the row reader directly over a table of rows. The other runs the
 * whole statement through a fake target, which makes a basic per accepted row, knows some ids and
 * refuses one. AddRow and Cell fill the statement's result rows in place of a database.
 */
#include "storage/task/LoadedTaskBasics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ZkTorvane {
namespace {

// A cell of a test row: an integer, NULL or a text.
struct Cell {
    enum Kind { kInt, kNull, kText } kind = kInt;
    int64_t value = 0;
    Cell(int64_t v) : value(v) {}  // NOLINT: a table of integers reads best bare
    static Cell Null() { return Cell(kNull); }
    static Cell Text() { return Cell(kText); }

private:
    // Taking a Kind exactly, this wins overload resolution over the int64_t constructor, so
    // Cell(kNull) sets kind instead of storing the enumerator as a value.
    explicit Cell(Kind k) : kind(k) {}
};

// Appends one row; cells must hold seven entries to match the column count, in the order TaskId to
// Playable.
void AddRow(CStorageStatement* statement, const std::vector<Cell>& cells) {
    CSqlResultSet& rows = statement->GetResultRows();
    rows.SetColumnCount(7);
    for (const Cell& c : cells) {
        // The text is "12", which SQLite could convert to a number. A reader that converted would
        // take 12 as a good id or as a set flag, so the text cases show that the column's type
        // decides.
        if (c.kind == Cell::kNull)
            rows.AddNull();
        else if (c.kind == Cell::kText)
            rows.AddText(u"12", 2);
        else
            rows.AddInt64(c.value);
    }
}

struct ITestBasic : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("9D3E5F71-0A2B-4C68-8E17-B4F6A2C9D053");
};

class CBasic : public ITestBasic {
public:
    using Interfaces = os::InterfaceMap<ITestBasic>;
    CLoadedTaskBasicRow row;

protected:
    ~CBasic() = default;
};

class CTarget : public ITaskListLoadTarget {
public:
    using Interfaces = os::InterfaceMap<ITaskListLoadTarget>;
    bool IsLoadedInitially() override { return false; }
    bool IsTaskKnown(int64_t taskId) override { return known.count(taskId) != 0; }
    // A refusal returns before anything is created or recorded, so *ppBasic is left untouched.
    // Otherwise Detach passes the basic's reference on to the caller, who has to release it.
    HRESULT AddLoadedTaskBasic(const CLoadedTaskBasicRow& row, os::IUnknown** ppBasic) override {
        if (row.taskId == failingId) return E_OUTOFMEMORY;
        auto basic = os::ComObject<CBasic>::Create();
        basic->row = row;
        rows.push_back(row);
        *ppBasic = basic.Detach();
        return S_OK;
    }
    void OnLoadedInitially(HRESULT) override {}
    std::set<int64_t> known;
    // No row in these tests has this id, so a target refuses nothing until a test sets another.
    int64_t failingId = -5;
    std::vector<CLoadedTaskBasicRow> rows;

protected:
    ~CTarget() = default;
};

TEST(LoadedTaskBasicsTest, MapsEachRowToItsBasic) {
    struct Case {
        const char* what;
        std::vector<Cell> row;  // TaskId, CategoryId, Type, Status, Recycle, UserRead, Playable
        bool loads;
        // Compared only when loads is true; the zeros in the skipped cases are fillers. In the
        // out-of-range case, cutting (1 << 32) + 8 to 32 bits would give the valid status 8, so
        // the expected 7 proves the range is checked on the full value.
        int32_t category, status;
        uint32_t flags;
    } cases[] = {
        {"stopped", {1, 4, 1, 7, 0, 0, 0}, true, 4, 7, 0},
        {"start pending stops", {1, 4, 2, 4, 0, 0, 0}, true, 4, 7, 0},
        {"seeding has succeeded", {1, 4, 2, 10, 0, 0, 0}, true, 4, 8, 0},
        {"unknown, standby, failed stay", {1, 4, 3, 9, 0, 0, 0}, true, 4, 9, 0},
        {"an out-of-range status stops", {1, 4, 1, (int64_t(1) << 32) + 8, 0, 0, 0}, true, 4, 7, 0},
        {"background", {1, 4, 1, 1, -1, 0, 0}, true, 4, 1, CLoadedTaskBasicRow::kBackground},
        {"in the recycle bin",
         {1, 4, 1, 0, 12345, 1, 1},
         true,
         4,
         0,
         CLoadedTaskBasicRow::kInRecycle | CLoadedTaskBasicRow::kUserRead |
             CLoadedTaskBasicRow::kPlayable},
        {"optional columns of other types",
         {1, Cell::Null(), 1, Cell::Text(), Cell::Text(), Cell::Null(), Cell::Text()},
         true,
         -1,
         7,
         0},
        {"type 0", {1, 4, 0, 7, 0, 0, 0}, false, 0, 0, 0},
        {"type 4", {1, 4, 4, 7, 0, 0, 0}, false, 0, 0, 0},
        {"type as text", {1, 4, Cell::Text(), 7, 0, 0, 0}, false, 0, 0, 0},
        {"id as text", {Cell::Text(), 4, 1, 7, 0, 0, 0}, false, 0, 0, 0},
        {"id missing", {Cell::Null(), 4, 1, 7, 0, 0, 0}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStorageStatement statement(StatementId::kSelectTaskList);
        AddRow(&statement, c.row);
        CLoadedTaskBasicRow row;
        ASSERT_EQ(ReadLoadedTaskBasicRow(statement.GetRow(0), &row), c.loads);
        if (!c.loads) continue;
        EXPECT_EQ(row.categoryId, c.category);
        EXPECT_EQ(row.status, c.status);
        EXPECT_EQ(row.flags, c.flags);
    }
}

TEST(LoadedTaskBasicsTest, SkipsKnownTasksAndFailedCreationsAndReportsTheRest) {
    CStorageStatement statement(StatementId::kSelectTaskList);
    // Of the four ids, 11 is known to the target and 12 is refused by it, which leaves 10 and 13.
    for (int64_t id : {10, 11, 12, 13}) AddRow(&statement, {id, 0, 1, 7, 0, 0, 0});
    auto target = os::ComObject<CTarget>::Create();
    target->known = {11};
    target->failingId = 12;
    std::vector<int64_t> reported;
    // The result is 1 although two basics are reported, so it is not a count of them.
    EXPECT_EQ(AddLoadedTaskBasics(
                  target.Get(), statement,
                  [&](os::IUnknown* basic) {
                      // The downcast holds because the target hands out CBasic objects only. The
                      // id is copied out, as the basic may be gone after the callback.
                      reported.push_back(
                          static_cast<CBasic*>(static_cast<ITestBasic*>(basic))->row.taskId);
                  }),
              1);
    EXPECT_EQ(reported, (std::vector<int64_t>{10, 13}));
}

}  // namespace
}  // namespace ZkTorvane
