/*
 * Tests the description through its COM face and, for the filter, through the class behind it. The
 * fixture gets a new description from a category manager for each test. One group of checks covers
 * stored values and refused arguments; the other compares the built filter with one assembled by
 * hand, as SQL, and then runs it over real task objects. Both views of the filter matter, because
 * the SQL text and Match are separate ways of applying the same conditions.
 */
#include "category/CategoryViewDescription.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "category/CategoryTestSupport.h"
#include "category/filter/ViewTypeFilter.h"
#include "platform/text/Text.h"
#include "task/TaskCategoryTestSupport.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {
namespace {

// Renders a filter as one comparable string. The text values are collected apart from the
// statement, so they are appended in brackets; otherwise filters that differ only in such a value
// could look equal.
std::string Sql(const CTaskFilter& filter) {
    CTaskFilterSql sql;
    filter.AppendSql(&sql);
    std::string text = os::ToUtf8(sql.sql.GetText());
    for (const std::u16string& value : sql.textValues) text += " [" + os::ToUtf8(value) + "]";
    return text;
}

// Owns the storage, the manager, the description under test and the tasks a test makes. Members
// are destroyed in reverse order, so the tasks and the description go before m_run, and m_run
// before the m_fixture whose address it was given.
class CategoryViewDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fixture.Init());
        ASSERT_EQ(m_run.manager().CreateCategoryViewDescription(m_face.Put()), S_OK);
        m_description = static_cast<CCategoryViewDescription*>(m_face.Get());
    }
    // Runs after the test body has ended, when the body's own references to its category objects
    // are gone, and detaches the tasks before they are destroyed.
    void TearDown() override {
        for (auto& task : m_tasks) task->SetCategory(nullptr);
    }
    // Makes a task with the given category, recycle flag and status bits. The returned pointer is
    // borrowed: m_tasks keeps the reference, so it stays valid for the whole test.
    CTaskBasic* Task(ITaskCategory* category, bool inRecycle, uint32_t status) {
        os::ComPtr<CTaskBasic> basic;
        EXPECT_EQ(CTaskBasic::Create(nullptr, &basic), S_OK);
        basic->SetCategory(category);
        basic->SetLoadedFlags(inRecycle, false, false, false);
        (void)basic->SetStatusBits(status);
        m_tasks.push_back(basic);
        return basic.Get();
    }

    testing::TaskStorageFixture m_fixture;
    testing::CategoryRun m_run{&m_fixture};
    os::ComPtr<ICategoryViewDescription> m_face;
    // The same object as m_face, without a reference of its own; it reaches GetCreator and
    // BuildTaskFilter, which the interface lacks.
    CCategoryViewDescription* m_description = nullptr;
    std::vector<os::ComPtr<CTaskBasic>> m_tasks;
};

TEST_F(CategoryViewDescriptionTest, StartsEmptyStoresAnyValueAndHoldsItsManager) {
    // The starting values differ from the expected defaults, so a getter that returned S_OK
    // without writing would be caught. The name must start null, because the getter refuses a
    // pointer that is already set.
    uint32_t viewId = 0, categoryId = 0, type = 9;
    os::BSTR name = nullptr;
    ASSERT_EQ(m_face->GetViewId(&viewId), S_OK);
    ASSERT_EQ(m_face->GetCategoryId(&categoryId), S_OK);
    ASSERT_EQ(m_face->GetViewType(&type), S_OK);
    ASSERT_EQ(m_face->GetCategoryUserName(&name), S_OK);
    EXPECT_EQ(viewId, 0xFFFFFFFFu);
    EXPECT_EQ(categoryId, 0xFFFFFFFFu);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(std::u16string_view(name), u"");
    os::SysFreeString(name);
    EXPECT_EQ(m_description->GetCreator(), m_run.manager().Face());

    ASSERT_EQ(m_face->SetViewId(12), S_OK);
    // An id with the top bit set must come back unchanged, and so must view type 7 below, which
    // has no preset.
    ASSERT_EQ(m_face->SetCategoryId(0x80000007), S_OK);
    ASSERT_EQ(m_face->SetViewType(7), S_OK);
    ASSERT_EQ(m_face->SetCategoryUserName(u"O'Neil $?1$"), S_OK);
    ASSERT_EQ(m_face->GetViewId(&viewId), S_OK);
    ASSERT_EQ(m_face->GetCategoryId(&categoryId), S_OK);
    ASSERT_EQ(m_face->GetViewType(&type), S_OK);
    // SysFreeString leaves the pointer's old value in place, and the getter would refuse it with
    // E_INVALIDARG.
    name = nullptr;
    ASSERT_EQ(m_face->GetCategoryUserName(&name), S_OK);
    EXPECT_EQ(viewId, 12u);
    EXPECT_EQ(categoryId, 0x80000007u);
    EXPECT_EQ(type, 7u);
    EXPECT_EQ(std::u16string_view(name), u"O'Neil $?1$");
    os::SysFreeString(name);

    // Null must replace the name stored above, not leave it as it was.
    ASSERT_EQ(m_face->SetCategoryUserName(nullptr), S_OK);
    name = nullptr;
    ASSERT_EQ(m_face->GetCategoryUserName(&name), S_OK);
    EXPECT_EQ(std::u16string_view(name), u"");
    os::SysFreeString(name);
}

TEST_F(CategoryViewDescriptionTest, RefusesBadArgumentsWithNothingWritten) {
    os::BSTR set = os::SysAllocString(u"mine");
    // Borrowed from m_face merely to have a non-null value; no reference is added, so none is
    // released at the end.
    os::IUnknown* someFilter = m_face.Get();
    os::IUnknown* noFilter = nullptr;
    // The lambdas capture by reference, so a write made by a refused call would show in the locals
    // checked after the loop.
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
    } cases[] = {
        {"GetViewId null", [&] { return m_face->GetViewId(nullptr); }, E_INVALIDARG},
        {"GetCategoryId null", [&] { return m_face->GetCategoryId(nullptr); }, E_INVALIDARG},
        {"GetViewType null", [&] { return m_face->GetViewType(nullptr); }, E_INVALIDARG},
        {"GetCategoryUserName null", [&] { return m_face->GetCategoryUserName(nullptr); },
         E_INVALIDARG},
        {"GetCategoryUserName set", [&] { return m_face->GetCategoryUserName(&set); },
         E_INVALIDARG},
        {"CreateSubsetFilter null keyword",
         [&] { return m_face->CreateSubsetFilter(0, nullptr, &noFilter); }, E_INVALIDARG},
        {"CreateSubsetFilter null out",
         [&] { return m_face->CreateSubsetFilter(0, u"a", nullptr); }, E_INVALIDARG},
        {"CreateSubsetFilter out set",
         [&] { return m_face->CreateSubsetFilter(0, u"a", &someFilter); }, E_INVALIDARG},
        {"CreateCategoryViewDescription null",
         [&] { return m_run.manager().CreateCategoryViewDescription(nullptr); }, E_POINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
    }
    EXPECT_EQ(std::u16string_view(set), u"mine");
    EXPECT_EQ(someFilter, m_face.Get());
    EXPECT_EQ(noFilter, nullptr);
    os::SysFreeString(set);
}

TEST_F(CategoryViewDescriptionTest, FilterIsThePresetThenTheUserNameThenTheCategory) {
    // Covers types with a preset and one without, each id form (none, small, top bit set), and
    // names with and without an apostrophe, which has a meaning of its own in SQL.
    struct Case {
        uint32_t type;
        uint32_t categoryId;
        const char16_t* userName;
    } cases[] = {
        {0, 0xFFFFFFFF, u""},
        {3, 5, u"O'Neil"},
        {4, 0x80000007, u""},
        {7, 0xFFFFFFFF, u"O'Neil"},  // no preset for a type past the five
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(m_face->SetViewType(c.type), S_OK);
        ASSERT_EQ(m_face->SetCategoryId(c.categoryId), S_OK);
        ASSERT_EQ(m_face->SetCategoryUserName(c.userName), S_OK);
        // Built by hand in the order preset, user name, category. For {3, 5, O'Neil} that is the
        // type 3 preset plus two conditions; for type 7 with no category, the user name is the
        // only one added.
        std::unique_ptr<CTaskFilterAnd> expected = CreateViewTypeFilter(c.type);
        expected->AddCondition(std::make_unique<CTaskFilterUserName>(c.userName));
        if (c.categoryId != 0xFFFFFFFF)
            expected->AddCondition(std::make_unique<CTaskFilterCategoryId>(c.categoryId));
        std::unique_ptr<CTaskFilterAnd> built = m_description->BuildTaskFilter();
        ASSERT_TRUE(built);
        EXPECT_EQ(built->GetConditionCount(), expected->GetConditionCount());
        EXPECT_EQ(Sql(*built), Sql(*expected));
    }
}

TEST_F(CategoryViewDescriptionTest, SelectsTheDescribedTasks) {
    // One category has id 3 and no user name, the other id 5 and a user name, so the id and name
    // conditions can be told apart.
    auto plain = os::ComObject<CTaskCategoryDouble>::Create(3, u"");
    auto oneil = os::ComObject<CTaskCategoryDouble>::Create(5, u"O'Neil");
    // The recycled and preDownloading tasks each differ from loose in one respect, so a wrong
    // selection points to the condition at fault. oneilRecycled differs from oneilStarted in both.
    CTaskBasic* loose = Task(nullptr, false, TS_Started);
    CTaskBasic* inPlain = Task(plain.Get(), false, TS_Stopped);
    CTaskBasic* recycled = Task(nullptr, true, TS_Started);
    CTaskBasic* preDownloading = Task(nullptr, false, TS_PreDownloading);
    CTaskBasic* oneilStarted = Task(oneil.Get(), false, TS_Started);
    CTaskBasic* oneilRecycled = Task(oneil.Get(), true, TS_PreDownloading);
    // In the first case type 0 drops recycled and preDownloading, and the empty user name drops
    // both O'Neil tasks, leaving loose and inPlain. Category 3 then drops loose as well. With type
    // 7 there is no preset, so oneilRecycled is selected despite its recycle flag and status.
    struct Case {
        const char* name;
        uint32_t type;
        uint32_t categoryId;
        const char16_t* userName;
        std::vector<CTaskBasic*> selected;
    } cases[] = {
        {"new description: no user name, every category", 0, 0xFFFFFFFF, u"", {loose, inPlain}},
        {"one category", 0, 3, u"", {inPlain}},
        {"a private user name", 0, 0xFFFFFFFF, u"O'Neil", {oneilStarted}},
        {"type 7: any status and recycle state",
         7,
         0xFFFFFFFF,
         u"O'Neil",
         {oneilStarted, oneilRecycled}},
        {"an unknown category", 7, 99, u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_face->SetViewType(c.type), S_OK);
        ASSERT_EQ(m_face->SetCategoryId(c.categoryId), S_OK);
        ASSERT_EQ(m_face->SetCategoryUserName(c.userName), S_OK);
        std::unique_ptr<CTaskFilterAnd> filter = m_description->BuildTaskFilter();
        std::vector<CTaskBasic*> selected;
        // The candidates keep a fixed order, and the expected lists must follow it, because the
        // vectors are compared element by element.
        for (CTaskBasic* task :
             {loose, inPlain, recycled, preDownloading, oneilStarted, oneilRecycled})
            if (filter->Match(*task)) selected.push_back(task);
        EXPECT_EQ(selected, c.selected);
    }
}

}  // namespace
}  // namespace ZkTorvane
