/*
 * Drives the category tree through its calls and compares the tree in memory with the rows in the
 * SQLite file and, for the setters, with the events fired. A CategoryRun works on a storage
 * fixture, which has to be initialised before Start and has to outlive the run. Changes are
 * submitted to the fixture's host, so the tests call Flush before they read rows back. Two tests
 * end one run and start a second on the same file, so that what they check there has been through
 * a load.
 */
#include "category/Category.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "category/CategoryTestSupport.h"
#include "platform/DebugOutput.h"

namespace ZkTorvane {
namespace {

using testing::CategoryRun;
using testing::Tree;

// Gives one "id|parent|next" entry per category, joined by semicolons. Sorting by id keeps the
// text independent of sibling order, so a move shows up in NextId alone. A ParentId of -1 stands
// for the root, which has no row itself, and a NextId of -1 marks the last sibling.
std::string ChainRows(testing::TaskStorageFixture& fixture) {
    return fixture.Rows("SELECT CategoryId, ParentId, NextId FROM Category ORDER BY CategoryId");
}

// Each test gets a new fixture, so ids start from 0 and expected strings can hold literal ids. The
// fixture is a member and the runs are locals of the test bodies, so a run is gone before the
// storage it points to.
class CategoryTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no run starts on storage that failed
    // to initialise.
    void SetUp() override { ASSERT_TRUE(m_fixture.Init()); }
    testing::TaskStorageFixture m_fixture;
};

TEST_F(CategoryTest, TreeComesBackFromTheFileWithItsOrderChainsViewsAndIds) {
    // Declared outside the block because it is compared after the first run has ended.
    std::string stored;
    {
        CategoryRun run(&m_fixture);
        run.Start();
        CCategory* root = run.Root();
        run.Child(root, -1, u"P");  // P
        run.Child(root, -1, u"S");  // P S
        run.Child(root, 0, u"O");   // O P S
        run.Child(root, 2, u"R");   // O P R S, R between
        CCategory* o = root->GetChildAt(0);
        // Ids follow creation, not position: P is 0, S 1, O 2, R 3 and leaf 4.
        CCategory* leaf = run.Child(o, -1, u"leaf");
        os::ComPtr<ICategoryView> view;
        // P already has the view of type 3 that it got on creation; this adds one of type 0. In
        // the tree text they appear as type:id, sorted by type, so the later view 9 comes before
        // view 4.
        ASSERT_EQ(root->GetChildAt(1)->CreateView(0, view.Put()), S_OK);
        // The Part's moves: position 1 to 2, then 3 to 0.
        const uint32_t one = 1, three = 3;
        ASSERT_EQ(root->MoveChild(&one, 1, 2), S_OK);    // O R P S
        ASSERT_EQ(root->MoveChild(&three, 1, 0), S_OK);  // S O R P
        ICategory* moved = leaf;
        // The leaf already hangs under O, so inserting it under P moves it: O is printed without
        // children afterwards and the leaf's row gets ParentId 0.
        ASSERT_EQ(root->GetChildAt(3)->InsertChild(&moved, 1, 0), S_OK);  // leaf under P
        run.Child(root, -1, u"gone");
        // While "gone" existed it was the sibling after P. Once it is destroyed P is last again,
        // so P's NextId has to return to -1 in the file.
        ASSERT_EQ(root->DestroyChild(4), S_OK);
        run.Flush();
        stored = Tree(root);
        EXPECT_EQ(stored, "#-1[S#1|3:5,O#2|3:6,R#3|3:7,P#0|0:9,3:4[leaf#4|3:8]]");
        // Each parent's rows chain in sibling order.
        EXPECT_EQ(ChainRows(m_fixture), "0|-1|-1;1|-1|2;2|-1|3;3|-1|0;4|0|-1");
    }
    // The first run ended with the block above, so this one builds its tree from the stored rows
    // alone.
    CategoryRun again(&m_fixture);
    again.Start();
    EXPECT_EQ(Tree(again.Root()), stored);
    // New ids come above the stored ones. (The file is read while no command runs.)
    const int64_t storedView =
        testing::QueryInt(m_fixture.db.db(), "SELECT MAX(CategoryViewId) FROM CategoryView");
    CCategory* next = again.Child(again.Root(), -1, u"next");
    // The highest stored category id is the leaf's 4. A counter that restarted at 0 on load would
    // collide with rows already in the file.
    EXPECT_GT(next->Id(), 4u);
    EXPECT_GT(next->GetViewByType(3)->Id(), static_cast<uint32_t>(storedView));
}

// A, B, C and D get ids 0 to 3. In the first case B moves from 1 to 2 and the order becomes
// A,C,B,D, so the chain runs 0, 2, 1, 3 and ends with -1. In the third case A and C move together
// to 3 and keep their order behind B and D.
TEST_F(CategoryTest, MoveChildStoresTheNextIdsThatChanged) {
    struct Case {
        std::vector<uint32_t> positions;
        // A block that moves down lands behind the sibling that stood at this position, and one
        // that moves up lands in front of it. With {0, 2} and target 3, D stood at 3, so A and C
        // follow D.
        uint32_t target;
        const char* order;
        const char* chain;  // the rows' NextIds after the move
    } cases[] = {
        {{1}, 2, "A,C,B,D", "0|2;1|3;2|1;3|-1"},
        {{3}, 0, "D,A,B,C", "0|1;1|2;2|-1;3|0"},
        {{0, 2}, 3, "B,D,A,C", "0|2;1|3;2|-1;3|0"},
        {{1, 2}, 0, "B,C,A,D", "0|3;1|2;2|0;3|-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        // Every case needs its own storage, otherwise children of earlier cases would still be in
        // the file and the ids would not start at 0. It is declared before the run so that it is
        // destroyed after it.
        testing::TaskStorageFixture fixture;
        ASSERT_TRUE(fixture.Init());
        CategoryRun run(&fixture);
        run.Start();
        CCategory* root = run.Root();
        for (const char16_t* name : {u"A", u"B", u"C", u"D"}) run.Child(root, -1, name);
        ASSERT_EQ(root->MoveChild(c.positions.data(), static_cast<uint32_t>(c.positions.size()),
                                  c.target),
                  S_OK);
        run.Flush();
        std::string order;
        for (size_t i = 0; i < root->GetChildCount(); ++i) {
            os::BSTR name = nullptr;
            (void)root->GetChildAt(i)->GetName(&name);
            order += (i ? "," : "") + os::ToUtf8(os::BstrToString(name));
            // GetName hands out a string that the caller has to free.
            os::SysFreeString(name);
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(fixture.Rows("SELECT CategoryId, NextId FROM Category ORDER BY CategoryId"),
                  c.chain);
    }
}

// Every refused call is checked at three levels: the tree text stays the same, nothing is
// submitted to the host, and after the last case the rows are unchanged. The cases share one tree,
// which works because each leaves it as it was.
TEST_F(CategoryTest, RefusalsChangeNeitherTheTreeNorTheFile) {
    CategoryRun run(&m_fixture);
    run.Start();
    CCategory* root = run.Root();
    CCategory* a = run.Child(root, -1, u"A");
    CCategory* b = run.Child(root, -1, u"B");
    CCategory* inner = run.Child(a, -1, u"inner");
    CCategory* named = run.Child(b, -1, u"named");
    ITaskBasic* task = run.owner.tasks.Add(7);
    // From here on "named" has a task, which is what makes DestroyChild refuse it although it has
    // no children.
    ASSERT_EQ(named->InsertTask(&task, 1), S_OK);
    // A category of another manager.
    testing::TaskStorageFixture otherFile;
    ASSERT_TRUE(otherFile.Init());
    // The second run has its own fixture, so its work does not count in the submitted number of
    // the first.
    CategoryRun other(&otherFile);
    other.Start();
    CCategory* foreign = other.Child(other.Root(), -1, u"foreign");
    run.Flush();

    // The root has two children at positions 0 and 1, so 2 is the first position past the end. The
    // case for a bad target passes only the first element of the repeated list, a valid position,
    // so that the target alone is at fault.
    const uint32_t past = 2, repeated[] = {0, 0}, minusOne = 0xFFFFFFFF;
    struct Case {
        const char* name;
        // The calls are stored as closures and run in the loop below, after the reference state
        // has been taken.
        std::function<HRESULT()> call;
        HRESULT expected;
    } cases[] = {
        {"DestroyChild past the end", [&] { return root->DestroyChild(2); }, kNoChildCategory},
        {"DestroyChild -1", [&] { return root->DestroyChild(-1); }, kNoChildCategory},
        {"DestroyChild with a child", [&] { return root->DestroyChild(0); }, kCategoryNotEmpty},
        {"DestroyChild a task names", [&] { return b->DestroyChild(0); }, kCategoryNotEmpty},
        {"GetChild -1",
         [&] {
             os::ComPtr<ICategory> child;
             return root->GetChild(minusOne, child.Put());
         },
         kIndexOutOfRange},
        {"MoveChild past the end", [&] { return root->MoveChild(&past, 1, 0); }, kIndexOutOfRange},
        {"MoveChild -1", [&] { return root->MoveChild(&minusOne, 1, 0); }, kIndexOutOfRange},
        {"MoveChild repeated", [&] { return root->MoveChild(repeated, 2, 1); }, E_INVALIDARG},
        {"MoveChild target past the end", [&] { return root->MoveChild(repeated, 1, 2); }, E_FAIL},
        {"InsertChild foreign",
         [&] {
             ICategory* list[] = {foreign};
             return b->InsertChild(list, 1, 0);
         },
         E_INVALIDARG},
        {"InsertChild the root",
         [&] {
             ICategory* list[] = {root};
             return b->InsertChild(list, 1, 0);
         },
         E_INVALIDARG},
        {"InsertChild into itself",
         [&] {
             ICategory* list[] = {named, b};
             // The list begins with a category that could be inserted and ends with the parent
             // itself. One bad entry refuses the whole call.
             return b->InsertChild(list, 2, 0);
         },
         E_INVALIDARG},
        {"InsertChild into its subtree",
         [&] {
             ICategory* list[] = {a};
             return inner->InsertChild(list, 1, 0);
         },
         E_INVALIDARG},
        {"SetPasswordV2 null with a length", [&] { return a->SetPasswordV2(nullptr, 3); },
         E_INVALIDARG},
        {"CreateView type 5",
         [&] {
             os::ComPtr<ICategoryView> view;
             return a->CreateView(5, view.Put());
         },
         E_INVALIDARG},
        {"InsertTask of no task of the kernel",
         [&] {
             ITaskBasic* stranger = other.owner.tasks.Add(9);
             return a->InsertTask(&stranger, 1);
         },
         E_INVALIDARG},
    };
    const std::string tree = Tree(root);
    const std::string rows = ChainRows(m_fixture);
    // Taken after the Flush and before the first case, so the work of building the tree is already
    // counted.
    const int submitted = m_fixture.host.submitted();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_EQ(Tree(root), tree);
        // Compared right after each call without a Flush: a refusal must not even queue a write.
        EXPECT_EQ(m_fixture.host.submitted(), submitted);
    }
    run.Flush();
    EXPECT_EQ(ChainRows(m_fixture), rows);
    // The task still names the category it was put in, so the refused DestroyChild did not detach
    // it.
    EXPECT_EQ(run.owner.tasks.basics[0]->GetCategoryId(), named->Id());
}

// A category a task names is never deleted, and a task held past the tree
// never reaches a category that has gone (the debug build's ASan catches a
// read of a freed one).
TEST_F(CategoryTest, NoTaskReachesAFreedCategory) {
    // Declared outside the block so that the task outlives the run, its manager and the tree.
    os::ComPtr<CTaskBasic> held;
    {
        CategoryRun run(&m_fixture);
        run.Start();
        CCategory* root = run.Root();
        run.Child(root, -1, u"kept");
        ITaskBasic* task = run.owner.tasks.Add(7);
        ASSERT_EQ(root->GetChildAt(0)->InsertTask(&task, 1), S_OK);
        EXPECT_EQ(root->DestroyChild(0), kCategoryNotEmpty);
        // Takes a reference before the owner's list is cleared, which keeps the task alive through
        // both steps.
        held = run.owner.tasks.basics[0];
        run.owner.tasks.basics.clear();
        run.manager().Uninitialize();
        // The tree went with the manager's reference.
        EXPECT_EQ(held->GetCategoryId(), 0xFFFFFFFFu);
    }
    os::ComPtr<os::IUnknown> category;
    // Asked again after the run itself is gone: the task has to answer that it has no category
    // instead of following a pointer to the old one.
    EXPECT_EQ(held->GetCategory(category.Put()), E_FAIL);
    EXPECT_EQ(held->HasCategoryUserName(), 0);
}

// Each setter is called twice with the same value. The first call submits one piece of work and
// fires at most one event; the second finds the value unchanged, returns S_OK and does neither.
TEST_F(CategoryTest, SettersStoreAChangeOnceAndFireTheirEventOnly) {
    CategoryRun run(&m_fixture);
    run.Start();
    CCategory* category = run.Child(run.Root(), -1, u"start");
    auto log = os::ComObject<testing::CCategoryEventLog>::Create();
    ASSERT_EQ(run.manager().AttachEvent(static_cast<ICategoryEvents*>(log.Get())), S_OK);
    const uint8_t bytes[] = {1, 2};
    struct Case {
        const char* name;
        std::function<HRESULT()> set;
        // An SQL expression, not always a bare column. SQLite's length() of a text stops at the
        // first NUL, so the substr drops the stored terminator: "n" plus terminator has length 1
        // and gives "n". For the password the expression only tests that the stored value is
        // longer than the two bytes set, as the sealed form is.
        const char* column;
        const char* stored;
        const char* event;  // null: none
    } cases[] = {
        // Texts are stored with their terminator, as the file has always held them.
        {"Name", [&] { return category->SetName(u"n"); }, "substr(Name, 1, length(Name))", "n",
         "C.NameChanged 0"},
        {"Description", [&] { return category->SetDescription(u"d"); },
         "substr(Description, 1, length(Description))", "d", "C.DescriptionChanged 0"},
        {"DefaultPath", [&] { return category->SetDefaultPath(u"/p"); },
         "substr(DefaultPath, 1, length(DefaultPath))", "/p", "C.DefaultPathChanged 0"},
        {"IconIndex", [&] { return category->SetIconIndex(4); }, "IconIndex", "4",
         "C.IconIndexChanged 0"},
        {"IconPath", [&] { return category->SetIconPath(u"/i"); },
         "substr(IconPath, 1, length(IconPath))", "/i", "C.IconPathChanged 0"},
        {"UserName", [&] { return category->SetUserName(u"u"); },
         "substr(UserName, 1, length(UserName))", "u", nullptr},
        {"PasswordV2", [&] { return category->SetPasswordV2(bytes, 2); }, "length(Password_v2) > 2",
         "1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Events of creation or of the previous case must not count for this one.
        log->log.clear();
        const int submitted = m_fixture.host.submitted();
        EXPECT_EQ(c.set(), S_OK);
        EXPECT_EQ(c.set(), S_OK);
        EXPECT_EQ(m_fixture.host.submitted(), submitted + 1);
        EXPECT_EQ(log->log,
                  c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
        run.Flush();
        // The query needs no WHERE because this category is the only row in the table.
        EXPECT_EQ(m_fixture.Rows(std::string("SELECT ") + c.column + " FROM Category"), c.stored);
    }
    EXPECT_EQ(category->SetName(nullptr), E_INVALIDARG);
}

TEST_F(CategoryTest, PasswordsAreSealedInTheFileAndReadBackAsSet) {
    std::u16string traced;
    // Gathers the debug lines written from here on, so the end of the test can check that no
    // password was traced while storing or loading.
    os::DebugSink previous = os::SetDebugSink([&](std::u16string_view line) { traced += line; });
    // Three different values, so a hit in the file tells which of the passwords was stored in the
    // clear. They share the prefix "Canary", which the check of the traced text relies on.
    const std::string password = "CanaryPw1", v2 = "CanaryV2x", account = "CanaryAcct";
    {
        CategoryRun run(&m_fixture);
        run.Start();
        CCategory* category = run.Child(run.Root(), -1, u"private");
        ASSERT_EQ(category->SetPassword(u"CanaryPw1"), S_OK);
        ASSERT_EQ(category->SetPasswordV2(reinterpret_cast<const uint8_t*>(v2.data()),
                                          static_cast<uint32_t>(v2.size())),
                  S_OK);
        ASSERT_EQ(category->SetAccountPassword(
                      std::span(reinterpret_cast<const uint8_t*>(account.data()), account.size())),
                  S_OK);
        run.Flush();
    }
    // A row of an older file with its passwords in the clear.
    ASSERT_TRUE(testing::Exec(m_fixture.db.db(),
                              "INSERT INTO Category(CategoryId, ParentId, NextId, Name, Password) "
                              "VALUES (9, -1, -1, 'old', 'plain')"));
    // Category 0 was the last sibling. Linking it to row 9 makes the chain 0, 9, end, so the old
    // row loads as the child at position 1.
    ASSERT_TRUE(
        testing::Exec(m_fixture.db.db(), "UPDATE Category SET NextId=9 WHERE CategoryId=0"));
    // SQLite can leave page contents in its journal and write-ahead log, so a clear password could
    // survive there even when the main file holds the sealed one. The word "plain" is not searched
    // for, since the test put it there itself.
    for (const std::u16string& file :
         {m_fixture.db.path, m_fixture.db.path + u"-journal", m_fixture.db.path + u"-wal"}) {
        const std::vector<char> bytes = testing::ReadFileBytes(file);
        const std::string text(bytes.begin(), bytes.end());
        for (const std::string& canary : {password, v2, account}) {
            SCOPED_TRACE(canary);
            EXPECT_EQ(text.find(canary), std::string::npos);
            EXPECT_EQ(text.find(os::ToUtf8(u"CanaryPw1")), std::string::npos);
        }
    }
    CategoryRun again(&m_fixture);
    again.Start();
    CCategory* loaded = again.Root()->GetChildAt(0);
    os::BSTR text = nullptr;
    ASSERT_EQ(loaded->GetPassword(&text), S_OK);
    EXPECT_EQ(os::BstrToString(text), u"CanaryPw1");
    os::SysFreeString(text);
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(loaded->GetPasswordV2(&bytes, &length), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), v2);
    // This buffer goes back through the category, unlike the password text, which is freed as a
    // BSTR.
    EXPECT_EQ(loaded->ReleasePasswordV2Data(bytes), S_OK);
    EXPECT_EQ(std::string(loaded->GetAccountPassword().begin(), loaded->GetAccountPassword().end()),
              account);
    text = nullptr;
    ASSERT_EQ(again.Root()->GetChildAt(1)->GetPassword(&text), S_OK);
    // A password stored in the clear is read back as it stands, so files with such rows still
    // load.
    EXPECT_EQ(os::BstrToString(text), u"plain");
    os::SysFreeString(text);
    os::SetDebugSink(previous);
    EXPECT_EQ(traced.find(u"Canary"), std::u16string::npos);
}

TEST_F(CategoryTest, EnumeratorsAndTaskListsAnswerWhatTheCategoryHolds) {
    CategoryRun run(&m_fixture);
    run.Start();
    CCategory* root = run.Root();
    CCategory* hidden = run.Child(root, -1, u"hidden");
    // A child with a user name is left out by EnumChild but still counted by GetChildCount. That
    // is why the count is 2 while the enumerator yields one element.
    ASSERT_EQ(hidden->SetUserName(u"someone"), S_OK);
    CCategory* shown = run.Child(root, -1, u"shown");
    uint32_t count = 0;
    ASSERT_EQ(root->GetChildCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    os::ComPtr<IEnumCategory> children;
    ASSERT_EQ(root->EnumChild(children.Put()), S_OK);
    ICategory* listed[2] = {};
    uint32_t fetched = 0;
    EXPECT_EQ(children->Next(2, listed, &fetched), kFewerElementsThanAsked);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(listed[0], static_cast<ICategory*>(shown));
    // Takes over the reference that Next handed out without adding another, so it is released at
    // the end of the test.
    os::ComPtr<ICategory> adopt;
    *adopt.Put() = listed[0];

    ITaskBasic** tasks = nullptr;
    // With no task to list the call succeeds with S_FALSE, a count of 0 and a null array, so there
    // is nothing to release.
    EXPECT_EQ(shown->GetAllTask(false, &tasks, &count), S_FALSE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(tasks, nullptr);
    run.Flush();  // the file is written to while no command runs
    ASSERT_TRUE(testing::Exec(m_fixture.db.db(), "INSERT INTO TaskBase(TaskId) VALUES (5), (6)"));
    ITaskBasic* task = run.owner.tasks.Add(5);
    ITaskBasic* other = run.owner.tasks.Add(6);
    ASSERT_EQ(shown->InsertTask(&task, 1), S_OK);
    ASSERT_EQ(run.Child(shown, -1, u"below")->InsertTask(&other, 1), S_OK);
    // With true the list also covers the categories below: task 5 from "shown" itself comes first,
    // then task 6 from its child.
    ASSERT_EQ(shown->GetAllTask(true, &tasks, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(tasks[0], task);
    EXPECT_EQ(tasks[1], other);
    // The caller owns a reference to each listed task as well as the array. The references are
    // dropped here, while the array can still be read, and ReleaseAllTask takes the array
    // afterwards.
    for (uint32_t i = 0; i < count; ++i) {
        os::ComPtr<ITaskBasic> release;
        *release.Put() = tasks[i];
    }
    EXPECT_EQ(shown->ReleaseAllTask(tasks), S_OK);
    run.Flush();
    // Ids follow creation: hidden is 0, shown 1 and below 2. Each task's row therefore names the
    // category it was inserted into, not the parent whose list included it.
    EXPECT_EQ(m_fixture.Rows("SELECT TaskId, CategoryId FROM TaskBase WHERE TaskId IN (5, 6) "
                             "ORDER BY TaskId"),
              "5|1;6|2");
}

}  // namespace
}  // namespace ZkTorvane
