// Every family's SetSavePath and creation take a folder the same way: an
// absolute one is normalised and written, an empty, relative or NUL-bearing
// one is refused, and a write that storage refuses leaves the folder as it was.
// Their SetDescription shares one body too, and their creations one contract.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "family/bt/BtTestSupport.h"
#include "family/emule/EmuleTask.h"
#include "family/p2sp/P2spTestSupport.h"
#include "platform/text/Text.h"
#include "task/basic/TaskBasic.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// A link the engine parses.
constexpr char16_t kEd2kLink[] = u"ed2k://|file|a.avi|10000|00112233445566778899AABBCCDDEEFF|/";

// Lets one test body run over all three families. Each Create function calls its family's own
// creation with the folder given and m_name, returns a failure unchanged, and on success passes
// the task through Keep, which marks it committed. The tasks stay in m_p2sp, m_bt and m_emule
// until TearDown, so the pointers the tests receive are borrowed. The fake manager logs
// statements, dispatches, events and registrations, and its updateResult decides whether a write
// is accepted.
class SaveFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        ASSERT_TRUE(m_host.Init());
        m_manager.executor = &m_host.executor();
        m_seed = m_dir.path() + u"/Root.torrent";
        ASSERT_TRUE(os::WriteFile(m_seed, MakeTorrent("Root", {{{"a.bin"}, 10}})));
    }
    // The tasks are taken apart before the executor they were given through the manager shuts
    // down.
    void TearDown() override {
        m_bt.Unload();
        for (auto& task : m_p2sp) UnloadP2spTask(task.Get());
        for (auto& task : m_emule) {
            // The basic is fetched first because the task cannot be asked for it once its
            // reference is dropped; unlinking comes last and needs the basic to be still alive
            // then.
            CTaskBasic* basic = static_cast<CTaskT*>(task.Get())->GetTaskBasic();
            task = nullptr;
            UnlinkEmuleTask(basic);
        }
        m_host.executor().Shutdown();
    }

    // The family's creation with folder: its answer; the task, committed, in *ppTask.
    HRESULT CreateP2sp(const std::u16string& folder, CTaskT** ppTask) {
        os::ComPtr<ITask> task;
        HRESULT hr = CreateNewP2spTask(&m_manager,
                                       {.url = u"http://host/a.bin",
                                        .referenceUrl = u"",
                                        .folder = folder.c_str(),
                                        .name = m_name.c_str(),
                                        .description = u""},
                                       task.Put());
        if (FAILED(hr)) return hr;
        // Held here so that TearDown can unload it. Tasks pile up over the cases of a test, while
        // BitTorrent keeps just the latest.
        m_p2sp.emplace_back(os::ImplementationOf<CP2spTask>(task.Get()));
        return Keep(m_p2sp.back().Get(), ppTask);
    }
    HRESULT CreateBt(const std::u16string& folder, CTaskT** ppTask) {
        os::ComPtr<CBtSeedFileInfo> info = ParseTorrent(m_seed);
        if (!info) return E_UNEXPECTED;
        BtTaskCreation source;
        source.seedFile = m_seed;
        source.info = info.Get();
        source.saveFolder = folder;
        source.name = m_name;
        // The torrent from SetUp holds a single file, a.bin of 10 bytes, so index 0 selects all of
        // it.
        const uint32_t selected[] = {0};
        source.selected = selected;
        // m_bt has room for one task, so the previous one is unloaded before its handle is
        // overwritten. This ends the pointer an earlier CreateBt gave out, and on the first call
        // it runs on an empty handle.
        m_bt.Unload();
        os::ComPtr<ITask> made;
        HRESULT hr = CreateNewBtTask({&m_manager, &m_services}, source, made.Put());
        if (FAILED(hr)) return hr;
        m_bt.task = os::ComPtr<CBtTask>(os::ImplementationOf<CBtTask>(made.Get()));
        m_bt.basic = os::ComPtr<CTaskBasic>(m_bt.task->GetTaskBasic());
        return Keep(m_bt.task.Get(), ppTask);
    }
    HRESULT CreateEmule(const std::u16string& folder, CTaskT** ppTask) {
        EmuleTaskCreation args;
        args.link = kEd2kLink;
        args.savePath = folder.c_str();
        args.name = m_name.c_str();
        os::ComPtr<ITask> task;
        HRESULT hr = CreateNewEmuleTask(&m_manager, args, task.Put());
        if (FAILED(hr)) return hr;
        m_emule.push_back(task);
        return Keep(static_cast<CTaskT*>(task.Get()), ppTask);
    }
    // Sets the committed flag directly in the record, without any write, and hands out the pointer
    // without adding a reference. It is the one place that fills *ppTask, so after a failed
    // creation the caller's pointer keeps its old value.
    HRESULT Keep(CTaskT* task, CTaskT** ppTask) {
        task->GetTaskRecord()->flags |= kTaskRecordCommitted;
        *ppTask = task;
        return S_OK;
    }

    using Create = HRESULT (SaveFolderTest::*)(const std::u16string&, CTaskT**);
    struct Family {
        const char* name;
        Create create;
    };
    // The order matters: the test of names picks its families by index, 0 and 2, to leave out
    // BitTorrent at 1. A new family belongs at the end.
    static constexpr Family kFamilies[] = {{"p2sp", &SaveFolderTest::CreateP2sp},
                                           {"bt", &SaveFolderTest::CreateBt},
                                           {"emule", &SaveFolderTest::CreateEmule}};

    zk::testing::FakeClock m_clock{5000};
    zk::testing::EngineControl m_control;
    zk::testing::CommandHost m_host;
    zk::testing::TempDir m_dir;
    // Ends in a slash, the form in which a record keeps its folder, so a test can compare savePath
    // with it directly. It is initialised from m_dir and must stay declared after it.
    const std::u16string m_folder = m_dir.path() + u"/";
    std::u16string m_name;  // the name every creation asks for
    CFakeP2spTaskManager m_manager;
    CFakeBtServices m_services;
    std::u16string m_seed;
    BtTaskHandle m_bt;
    std::vector<os::ComPtr<CP2spTask>> m_p2sp;
    std::vector<os::ComPtr<ITask>> m_emule;
};

// The absolute case also shows the normalising: /new// is stored as /new/. In the last case the
// folder itself is acceptable and the E_FAIL comes from storage, which the setter must pass on
// while the record keeps the folder from creation.
TEST_F(SaveFolderTest, SetSavePathTakesOnlyAnAbsoluteFolderAndOnlyWhenItIsWritten) {
    // The length counts all seven characters, the NUL among them. Without it the string would end
    // at the NUL and become /new, an acceptable folder, and the case would test nothing.
    const std::u16string withNul(u"/new\0/x", 7);
    struct Case {
        const char* name;
        std::u16string folder;
        HRESULT storage;
        HRESULT expected;
    };
    const Case cases[] = {
        {"absolute", u"/new//", S_OK, S_OK},          {"empty", u"", S_OK, E_INVALIDARG},
        {"relative", u"new/x", S_OK, E_INVALIDARG},   {"NUL inside", withNul, S_OK, E_INVALIDARG},
        {"storage refuses", u"/new", E_FAIL, E_FAIL},
    };
    for (const Family& family : kFamilies) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family.name) + ": " + c.name);
            CTaskT* task = nullptr;
            ASSERT_EQ((this->*family.create)(m_folder, &task), S_OK);
            // Drops whatever creation logged, so that the exact comparisons below see SetSavePath
            // alone.
            m_manager.ClearLog();
            m_manager.updateResult = c.storage;
            EXPECT_EQ(task->SetSavePath(TestBstr(c.folder)), c.expected);
            // Put back at once, so the refusal covers this one call and does not reach the next
            // case.
            m_manager.updateResult = S_OK;
            if (c.expected == S_OK) {
                EXPECT_EQ(task->GetTaskRecord()->savePath, u"/new/");
                EXPECT_EQ(m_manager.statements, std::vector<int>{54});
                EXPECT_EQ(m_manager.dispatches, std::vector<uint32_t>{kTaskChangeSavePath});
                EXPECT_EQ(m_manager.events, std::vector<std::string>{"SavePathChanged"});
            } else {
                // A refusal of either kind, bad folder or failed write, must leave no trace: the
                // old folder stays and nothing is logged.
                EXPECT_EQ(task->GetTaskRecord()->savePath, m_folder);
                EXPECT_TRUE(m_manager.statements.empty());
                EXPECT_TRUE(m_manager.dispatches.empty());
                EXPECT_TRUE(m_manager.events.empty());
            }
        }
    }
}

// Every family's SetDescription announces a change once, and only after its
// write was submitted; a write that cannot be submitted is answered in silence.
TEST_F(SaveFolderTest, SetDescriptionAnnouncesOnlyAWriteThatWasSubmitted) {
    struct Case {
        const char* name;
        HRESULT storage;
        int announced;
    };
    const Case cases[] = {{"accepted", S_OK, 1}, {"storage refuses", E_FAIL, 0}};
    for (const Family& family : kFamilies) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family.name) + ": " + c.name);
            CTaskT* task = nullptr;
            ASSERT_EQ((this->*family.create)(m_folder, &task), S_OK);
            m_manager.ClearLog();
            m_manager.updateResult = c.storage;
            EXPECT_EQ(task->SetDescription(TestBstr(u"words")), c.storage);
            m_manager.updateResult = S_OK;
            // The parentheses matter: they ask for c.announced copies, so 1 gives one entry of 59
            // and 0 gives an empty vector. Braces would make a list of two numbers.
            EXPECT_EQ(m_manager.statements, std::vector<int>(c.announced, 59));
            EXPECT_EQ(m_manager.dispatches,
                      std::vector<uint32_t>(c.announced, kTaskChangeDescription));
            EXPECT_EQ(m_manager.events,
                      std::vector<std::string>(c.announced, "DescriptionChanged"));
            // The same text again is no change: nothing is written or announced.
            m_manager.ClearLog();
            // Storage accepts writes again by now, and still nothing is written, in the refused
            // case too. The text is compared with what the first call left in the task, not with
            // what storage took.
            EXPECT_EQ(task->SetDescription(TestBstr(u"words")), S_OK);
            EXPECT_TRUE(m_manager.statements.empty());
            EXPECT_TRUE(m_manager.events.empty());
        }
    }
}

// The third folder, rel/sub/, shows that a trailing slash does not make a path absolute. The
// refusal must also come before registration, or the manager would be left with a task nobody
// received.
TEST_F(SaveFolderTest, CreationRefusesAnEmptyOrRelativeFolder) {
    for (const Family& family : kFamilies) {
        for (const char16_t* folder : {u"", u"rel", u"rel/sub/"}) {
            SCOPED_TRACE(std::string(family.name) + ": \"" + os::ToUtf8(folder) + "\"");
            CTaskT* task = nullptr;
            EXPECT_EQ((this->*family.create)(folder, &task), E_INVALIDARG);
            EXPECT_EQ(task, nullptr);
        }
    }
    // Checked once at the end: the count is a total over all nine attempts, so a single
    // registration among them would show.
    EXPECT_EQ(m_manager.registered, 0);
}

// Every family's creation refuses an out pointer that already holds a task,
// leaves it as it was and registers nothing.
TEST_F(SaveFolderTest, CreationRefusesAnOutPointerThatHoldsATask) {
    // One eD2k task serves as the occupied pointer for all three families, since the check
    // concerns the pointer and not the kind of task behind it.
    CTaskT* held = nullptr;
    ASSERT_EQ(CreateEmule(m_folder, &held), S_OK);
    // Taken after the held task was made, so its own registration is not counted against the
    // refusals.
    const int registered = m_manager.registered;
    os::ComPtr<CBtSeedFileInfo> info = ParseTorrent(m_seed);
    ASSERT_TRUE(info);
    BtTaskCreation bt;
    bt.seedFile = m_seed;
    bt.info = info.Get();
    bt.saveFolder = m_folder;
    EmuleTaskCreation emule;
    emule.link = kEd2kLink;
    emule.savePath = m_folder.c_str();
    struct Creation {
        const char* name;
        std::function<HRESULT(ITask**)> create;
    };
    // The lambdas capture by reference and run only in the loop below, so bt, emule and info have
    // to live until the end of the test.
    const Creation creations[] = {
        {"p2sp",
         [&](ITask** ppTask) {
             return CreateNewP2spTask(
                 &m_manager, {.url = u"http://host/a", .folder = m_folder.c_str()}, ppTask);
         }},
        {"bt",
         [&](ITask** ppTask) {
             return CreateNewBtTask({&m_manager, &m_services}, bt, ppTask);
         }},
        {"emule", [&](ITask** ppTask) { return CreateNewEmuleTask(&m_manager, emule, ppTask); }},
    };
    for (const Creation& c : creations) {
        SCOPED_TRACE(c.name);
        // A plain copy made afresh for each family, so a creation that overwrote it would show in
        // the comparison without spoiling held for the next one.
        ITask* out = held;
        EXPECT_EQ(c.create(&out), E_INVALIDARG);
        EXPECT_EQ(out, held);
    }
    EXPECT_EQ(m_manager.registered, registered);
}

// A BitTorrent name comes from the torrent and is made one component instead
// (BtTaskTest.AHostileNameBecomesOneComponent).
TEST_F(SaveFolderTest, CreationTakesOnlyAnEmptyNameOrOnePathComponent) {
    struct Case {
        std::u16string name;
        HRESULT expected;
    };
    // Both kinds of slash count as separators, so sub\a.bin is refused like sub/a.bin. The names .
    // and .. hold no separator but stand for folders, not files, and are refused too.
    const Case cases[] = {{u"", S_OK},
                          {u"a.bin", S_OK},
                          {u"sub/a.bin", E_INVALIDARG},
                          {u"sub\\a.bin", E_INVALIDARG},
                          {u"..", E_INVALIDARG},
                          {u".", E_INVALIDARG}};
    for (const Family& family : {kFamilies[0], kFamilies[2]}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family.name) + ": \"" + os::ToUtf8(c.name) + "\"");
            // The Create functions read the name from this member, so it has to be set before the
            // call.
            m_name = c.name;
            const int registered = m_manager.registered;
            CTaskT* task = nullptr;
            EXPECT_EQ((this->*family.create)(m_folder, &task), c.expected);
            // The answer, the task and the registration must agree: a refused name yields no task
            // and leaves the count alone, an accepted one yields both. The count is read anew for
            // each case because the accepted ones raise it.
            EXPECT_EQ(task != nullptr, c.expected == S_OK);
            EXPECT_EQ(m_manager.registered != registered, c.expected == S_OK);
        }
    }
}

}  // namespace
}  // namespace ZkTorvane
