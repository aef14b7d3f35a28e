/*
 * Checks that each filter selects the same tasks by Match as by its SQL. BuildTable writes every
 * task twice, as a CTaskBasic object and as a TaskBase row under the same id; InMemory and InSql
 * then each return a sorted id list that can be compared directly. The other tests need no rows:
 * they check the rendered text with its parameter numbers, and the status mask at its edges.
 */
#include "category/filter/TaskFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "category/filter/TaskFilterAnd.h"
#include "category/filter/ViewTypeFilter.h"
#include "platform/text/Text.h"
#include "storage/StorageTestSupport.h"
#include "storage/task/TaskRowSupport.h"
#include "storage/task/TaskSearchCommand.h"
#include "task/TaskCategoryTestSupport.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {
namespace {

// The category may be null, which stands for a task without one. The status is taken as a raw
// number, so a test can pass values beyond the named ones.
os::ComPtr<CTaskBasic> MakeTask(ITaskCategory* category, bool inRecycle, uint32_t status) {
    os::ComPtr<CTaskBasic> basic;
    EXPECT_EQ(CTaskBasic::Create(nullptr, &basic), S_OK);
    basic->SetCategory(category);
    basic->SetLoadedFlags(inRecycle, false, false, false);
    (void)basic->SetStatusBits(status);
    return basic;
}

// Renders into a fresh CTaskFilterSql, so parameter numbers start at the first filter parameter on
// each call.
std::string Text(const CTaskFilter& filter, std::vector<std::u16string>* pValues = nullptr) {
    CTaskFilterSql sql;
    filter.AppendSql(&sql);
    if (pValues) *pValues = sql.textValues;
    return os::ToUtf8(sql.sql.GetText());
}

// BuildTable makes one table of tasks, in memory and as TaskBase rows: every filter
// the views and view descriptions build must select the same tasks both ways.
class TaskFilterTest : public ::testing::Test {
protected:
    // Stored as a signed 32-bit value this is -1, the CategoryId of a task without category.
    static constexpr uint32_t kNoCategory = 0xFFFFFFFF;
    static constexpr int32_t kOrphanId = 55;  // a CategoryId with no row
    // When exists is false, no Category row is written and the tasks of the slot get a null
    // category in memory, while their TaskBase rows still carry the id.
    struct Slot {
        uint32_t id;
        const char16_t* userName;  // null: stored as NULL
        bool exists;
    };
    // The order matters: taskOf below computes task ids from a slot's index here. The two ids with
    // the high bit set become negative in the column, and the name in the form of a $...$
    // placeholder must be matched as plain text.
    static constexpr Slot kSlots[] = {
        {kNoCategory, u"", false},
        {3, u"", true},
        {4, nullptr, true},
        {5, u"O'Neil", true},
        {6, u"$TS_Seeding$", true},
        {0x80000007, u"", true},
        {0xFFFFFFF0, u"O'Neil", true},
        {kOrphanId, u"", false},
    };

    // Makes 8 slots times 2 recycle states times 12 statuses, 192 tasks with ids from 1 up. The
    // Category rows come first, because the task loop reads m_categories by slot index.
    void BuildTable() {
        ASSERT_TRUE(m_db.OpenVerified());
        ASSERT_TRUE(testing::Exec(m_db.db(), "BEGIN"));
        for (const Slot& slot : kSlots) {
            if (!slot.exists) {
                // The null entry keeps m_categories in step with kSlots.
                m_categories.emplace_back();
                continue;
            }
            CStorageStatement insert(StatementId::kInsertCategory);
            insert.SetInt32Param(0, static_cast<int32_t>(slot.id));
            insert.SetInt32Param(1, -1);
            insert.SetInt32Param(2, -1);
            ASSERT_TRUE(m_db.set.Execute(&insert));
            if (slot.userName) {
                CStorageStatement name(StatementId::kUpdateCategoryUserName);
                name.SetTextValueFromString(0, slot.userName);
                name.SetInt32Param(1, static_cast<int32_t>(slot.id));
                ASSERT_TRUE(m_db.set.Execute(&name));
            } else {
                // Slot 4 needs a real NULL in UserName, which is different from an empty string in
                // SQL comparisons.
                ASSERT_TRUE(testing::Exec(m_db.db(),
                                          "UPDATE Category SET UserName=NULL WHERE "
                                          "CategoryId=" +
                                              std::to_string(int32_t(slot.id))));
            }
            // In memory a NULL name becomes an empty one, so both forms must treat such a category
            // as having no user name.
            m_categories.push_back(os::ComObject<CTaskCategoryDouble>::Create(
                slot.id, slot.userName ? slot.userName : u""));
        }
        // A damaged row no category loads from: its NULL id must not empty NOT IN.
        ASSERT_TRUE(testing::Exec(m_db.db(),
                                  "INSERT INTO Category(CategoryId, ParentId, NextId, "
                                  "UserName) VALUES(NULL, -1, -1, 'lost')"));
        int64_t id = 0;
        for (size_t s = 0; s < std::size(kSlots); ++s) {
            // 0 puts the row outside the recycle bin, and the large number serves as a removal
            // stamp inside it.
            for (int64_t recycle : {int64_t(0), int64_t(1) << 30}) {
                // Runs one past TS_Seeding, which is 10, so that a status without a named bit is
                // in the table as well.
                for (uint32_t status = 0; status <= 11; ++status) {
                    ++id;
                    ASSERT_TRUE(testing::InsertTask(m_db.set, id, u"http://a/b", u"file.bin",
                                                    static_cast<int32_t>(kSlots[s].id)));
                    ASSERT_TRUE(testing::Exec(
                        m_db.db(), "UPDATE TaskBase SET Status=" + std::to_string(status) +
                                       ",RemovingToRecycleTime=" + std::to_string(recycle) +
                                       " WHERE TaskId=" + std::to_string(id)));
                    // The object gets the same category, recycle state and status as the row just
                    // written; a difference here would show up as a false mismatch between the two
                    // forms.
                    m_tasks.push_back({id, MakeTask(m_categories[s].Get(), recycle != 0, status)});
                }
            }
        }
        ASSERT_TRUE(testing::Exec(m_db.db(), "COMMIT"));
    }
    // Detaches the tasks while the fixture still holds both them and their categories.
    void TearDown() override {
        for (auto& [id, task] : m_tasks) task->SetCategory(nullptr);
    }

    // The ids come out ascending without a sort, because m_tasks was filled in id order.
    std::vector<int64_t> InMemory(const CTaskFilter& filter) const {
        std::vector<int64_t> ids;
        for (const auto& [id, task] : m_tasks)
            if (filter.Match(*task)) ids.push_back(id);
        return ids;
    }
    // The empty name and kAllCategories leave the choice of rows to the filter. If no command is
    // built, the expectation fails and the row loop is skipped instead of following a null
    // pointer.
    std::vector<int64_t> InSql(const CTaskFilter& filter) {
        CTaskFilterSql sql;
        filter.AppendSql(&sql);
        auto search = CTaskSearchCommand::BuildNameSearch(u"", kAllCategories, sql);
        EXPECT_TRUE(search && m_db.set.Execute(search.get()));
        std::vector<int64_t> ids;
        for (size_t i = 0; search && i < search->GetRowCount(); ++i) {
            int64_t id = 0;
            search->GetRow(i).GetInt64(0, &id);
            ids.push_back(id);
        }
        // The lists are compared element by element, so the order in which the search returns its
        // rows must not count.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    testing::TestDatabase m_db;
    std::vector<os::ComPtr<CTaskCategoryDouble>> m_categories;  // null where no category object
    std::vector<std::pair<int64_t, os::ComPtr<CTaskBasic>>> m_tasks;
};

TEST_F(TaskFilterTest, RendersConditionsInParenthesesAndNumbersTheirValues) {
    // View type 0 already brings the recycle and status conditions, so the category added here
    // comes third in the text. TS_PreDownloading is the one named status the view leaves out.
    std::unique_ptr<CTaskFilterAnd> view = CreateViewTypeFilter(0);
    view->AddCondition(std::make_unique<CTaskFilterCategoryId>(7));
    EXPECT_EQ(Text(*view),
              "(RemovingToRecycleTime=0) AND (Status=$TS_Unknown$ OR Status=$TS_StandBy$ OR "
              "Status=$TS_StartWaiting$ OR Status=$TS_StartPending$ OR Status=$TS_Started$ OR "
              "Status=$TS_StopPending$ OR Status=$TS_Stopped$ OR Status=$TS_Succeeded$ OR "
              "Status=$TS_Failed$ OR Status=$TS_Seeding$) AND (CategoryId=7)");

    // Empty conditions drop out; with nothing left the filter is "1".
    CTaskFilterAnd none;
    none.AddCondition(std::make_unique<CTaskFilterStatus>(0));
    none.AddCondition(std::make_unique<CTaskFilterRecycleState>(0));
    none.AddCondition(nullptr);
    // The null condition was dropped on adding, while the two with mask 0 are held and only vanish
    // when rendered.
    EXPECT_EQ(none.GetConditionCount(), 2u);
    EXPECT_EQ(Text(none), "1");
    EXPECT_EQ(Text(*CreateViewTypeFilter(5)), "1");

    // Names are bound, numbered on from the values before them; ids as stored.
    CTaskFilterAnd names;
    names.AddCondition(std::make_unique<CTaskFilterUserName>(u"O'Neil"));
    // Stands between the two names to show that a condition without values uses up no number: the
    // names get ?10 and ?11.
    names.AddCondition(std::make_unique<CTaskFilterRecycleState>(3));
    names.AddCondition(std::make_unique<CTaskFilterUserName>(u"$TS_Seeding$"));
    // Beyond the signed range: 0x80000007 less 2^32 is -2147483641, the number expected in the
    // text.
    names.AddCondition(std::make_unique<CTaskFilterCategoryId>(0x80000007));
    std::vector<std::u16string> values;
    EXPECT_EQ(Text(names, &values),
              "(CategoryId IN (SELECT CategoryId FROM $:Category$ WHERE UserName=?10)) AND "
              "(RemovingToRecycleTime<>0 AND RemovingToRecycleTime<>$MOCK_VALUE$ OR "
              "RemovingToRecycleTime=0) AND "
              "(CategoryId IN (SELECT CategoryId FROM $:Category$ WHERE UserName=?11)) AND "
              "(CategoryId=-2147483641)");
    EXPECT_EQ(values, (std::vector<std::u16string>{u"O'Neil", u"$TS_Seeding$"}));
}

// The mask 0x100 with status 40 catches a shift that wraps at 32: 40 - 32 is 8, the very bit set
// in the mask. The mask 0x7FB has bits 0 to 10 except bit 2, so it must refuse TS_PreDownloading.
TEST_F(TaskFilterTest, StatusMatchTakesEveryStatusTheBasicCanHold) {
    struct Case {
        uint32_t mask;
        uint32_t status;
        bool match;
    } cases[] = {
        {0, 127, true},
        {0xFFFFFFFF, 31, true},
        {0xFFFFFFFF, 32, false},
        {0xFFFFFFFF, 40, false},
        {0xFFFFFFFF, 127, false},
        {0x00000100, 40, false},
        {0x400, TS_Seeding, true},
        {0x7FB, TS_PreDownloading, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mask) + " " + std::to_string(c.status));
        os::ComPtr<CTaskBasic> task = MakeTask(nullptr, false, c.status);
        EXPECT_EQ(CTaskFilterStatus(c.mask).Match(*task), c.match);
    }
}

TEST_F(TaskFilterTest, EveryViewAndDescriptionFilterSelectsTheSameTasksInMemoryAndSql) {
    // A failed ASSERT inside BuildTable only returns from BuildTable, so the wrapper is needed to
    // end the test as well.
    ASSERT_NO_FATAL_FAILURE(BuildTable());
    using Add = std::function<void(CTaskFilterAnd*)>;
    // Holds a step that adds conditions, not a finished filter, because each one is applied to a
    // new filter for every view type.
    struct Built {
        std::string label;
        Add add;
    };
    std::vector<Built> extras = {{"aggregate", [](CTaskFilterAnd* f) {
                                      f->AddCondition(
                                          std::make_unique<CTaskFilterNoUserCategory>());
                                  }}};
    for (const Slot& slot : kSlots) {
        if (!slot.exists) continue;
        extras.push_back({"category " + std::to_string(slot.id), [id = slot.id](CTaskFilterAnd* f) {
                              f->AddCondition(std::make_unique<CTaskFilterCategoryId>(id));
                          }});
    }
    for (const char16_t* name : {u"", u"O'Neil", u"$TS_Seeding$"}) {
        const std::string user = "user '" + os::ToUtf8(name) + "'";
        extras.push_back({user, [name](CTaskFilterAnd* f) {
                              f->AddCondition(std::make_unique<CTaskFilterUserName>(name));
                          }});
        // Most of these pairs contradict each other, such as the name O'Neil with category 3, and
        // must then select nothing in both forms.
        for (const Slot& slot : kSlots) {
            if (!slot.exists) continue;
            extras.push_back({user + " category " + std::to_string(slot.id),
                              [name, id = slot.id](CTaskFilterAnd* f) {
                                  f->AddCondition(std::make_unique<CTaskFilterUserName>(name));
                                  f->AddCondition(std::make_unique<CTaskFilterCategoryId>(id));
                              }});
        }
    }
    // The 28 extras under 7 view types give 196 comparisons. Type 5 adds no condition of its own,
    // so there the extras are tested alone.
    for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 0xFFFFFFFFu}) {
        for (const Built& extra : extras) {
            SCOPED_TRACE("type " + std::to_string(type) + " " + extra.label);
            std::unique_ptr<CTaskFilterAnd> filter = CreateViewTypeFilter(type);
            extra.add(filter.get());
            EXPECT_EQ(InSql(*filter), InMemory(*filter));
        }
    }
    // Not vacuous: the private names, the orphans and the high ids are selected.
    auto selects = [&](const CTaskFilter& filter, int64_t task) {
        const std::vector<int64_t> ids = InSql(filter);
        return std::find(ids.begin(), ids.end(), task) != ids.end();
    };
    // Each slot takes 24 ids, the 12 statuses outside the recycle bin first. Slot 7 with
    // TS_Started, which is 5, gives 7 * 24 + 5 + 1 = 174.
    auto taskOf = [](size_t slot, uint32_t status) { return int64_t(slot * 24 + status + 1); };
    EXPECT_TRUE(selects(CTaskFilterNoUserCategory(), taskOf(7, TS_Started)));  // orphan
    EXPECT_TRUE(selects(CTaskFilterUserName(u""), taskOf(7, TS_Started)));
    EXPECT_TRUE(selects(CTaskFilterCategoryId(0x80000007), taskOf(5, TS_Started)));
    EXPECT_TRUE(selects(CTaskFilterUserName(u"O'Neil"), taskOf(6, TS_Started)));
    // The name is bound and compared as text; were it expanded as a placeholder, the category
    // would not be found.
    EXPECT_TRUE(selects(CTaskFilterUserName(u"$TS_Seeding$"), taskOf(4, TS_Started)));
}

}  // namespace
}  // namespace ZkTorvane
