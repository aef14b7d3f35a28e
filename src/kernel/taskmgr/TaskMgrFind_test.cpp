// The task manager's finding by key on a whole kernel in the test's folder:
// its database, our engine and a category side that logs. Each case stores
// tasks as a client does and drives FindTaskAsync, hearing what the callback
// hears.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "family/bt/BtDownloadHelperInterfaces.h"
#include "family/bt/BtTask.h"
#include "family/bt/BtTaskInterfaces.h"
#include "family/emule/EmuleTaskInterfaces.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "foundation/KernelResults.h"
#include "foundation/command/CommandProcessor.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "kernel/tasks/TaskKeeper.h"
#include "kernel/torvane/WholeKernelTestSupport.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "storage/sql/SqliteDatabase.h"
#include "task/TaskCategoryTestSupport.h"
#include "task/basic/TaskBasic.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

std::string Hex(const uint8_t* bytes, size_t count) {
    std::string text;
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

std::string HexResult(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<uint32_t>(result));
    return text;
}

// Logs "ItemFound <task id> <key> #<key index>" (the key as text, or in
// hexadecimal for the binary kinds) and "Complete <result>".
class CFindLog : public IFindTaskCallback {
public:
    using Interfaces = os::InterfaceMap<IFindTaskCallback>;

    HRESULT ItemFound(os::IUnknown*, uint32_t, ITask* task, const char16_t* key,
                      uint32_t keyIndex) override {
        os::ComPtr<ITaskBasic> basic;
        int64_t id = -1;
        if (task && SUCCEEDED(task->GetBasic(basic.Put()))) (void)basic->GetId(&id);
        const size_t length = keyKind == 1 ? 20 : keyKind == 2 ? 16 : 0;
        const std::string text = !key         ? "null"
                                 : length > 0 ? Hex(reinterpret_cast<const uint8_t*>(key), length)
                                              : os::ToUtf8(os::TextView(key));
        log.push_back("ItemFound " + std::to_string(id) + " " + text + " #" +
                      std::to_string(keyIndex));
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        log.push_back("Complete " + HexResult(result));
        return S_OK;
    }
    bool IsComplete() const { return !log.empty() && log.back().rfind("Complete", 0) == 0; }

    uint32_t keyKind = 0;
    std::vector<std::string> log;

protected:
    ~CFindLog() = default;
};

// The one-key form's caller: the two operations and no id but IUnknown's.
class COneFindLog : public IFindOneTaskCallback {
public:
    using Interfaces = os::InterfaceMap<os::IUnknown>;

    HRESULT ItemFound(os::IUnknown* source, uint32_t cookie, ITask* task) override {
        os::ComPtr<ITaskBasic> basic;
        int64_t id = -1;
        if (task && SUCCEEDED(task->GetBasic(basic.Put()))) (void)basic->GetId(&id);
        log.push_back("ItemFound " + std::to_string(id) + " #" + std::to_string(cookie) +
                      (source ? "" : " without source"));
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        log.push_back("Complete " + HexResult(result) + " #" + std::to_string(cookie));
        return S_OK;
    }

    std::vector<std::string> log;

protected:
    ~COneFindLog() = default;
};

const std::string kFound = "Complete 0x0";
const std::string kNothing = "Complete 0x1";

class TaskMgrFindTest : public testing::WholeKernelTest {
protected:
    void SetUp() override {
        WholeKernelTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(m_taskMgr.As(&m_taskMgr2), S_OK);
    }
    void TearDown() override {
        m_taskMgr2 = nullptr;
        WholeKernelTest::TearDown();
    }

    // A committed P2SP task of url, stored once the kernel is idle; with
    // unload, its task object is let go, as after a restart.
    CTaskBasic* StoredP2sp(const std::u16string& url, const std::u16string& name,
                           bool unload = false) {
        os::ComPtr<IP2spTask> p2sp;
        EXPECT_EQ(m_taskMgr->CreateP2spTask(url.c_str(), nullptr, Folder().c_str(), name.c_str(),
                                            u"", p2sp.Put()),
                  S_OK);
        return Stored(p2sp, unload);
    }
    template <class I>
    CTaskBasic* Stored(os::ComPtr<I>& made, bool unload) {
        os::ComPtr<ITask> task;
        EXPECT_EQ(made.As(&task), S_OK);
        if (!task) return nullptr;
        EXPECT_EQ(task->Commit(), S_OK);
        os::ComPtr<ITaskBasic> basic;
        EXPECT_EQ(task->GetBasic(basic.Put()), S_OK);
        m_basics.emplace_back(os::ImplementationOf<CTaskBasic>(basic.Get()));
        task = nullptr;
        made = nullptr;
        WaitIdle();
        if (unload) CTaskKeeper::UnlinkTaskObject(m_basics.back().Get());
        return m_basics.back().Get();
    }
    HRESULT Find(uint32_t kind, std::vector<const char16_t*> keys, uint32_t scope = 0) {
        m_callback = os::ComObject<CFindLog>::Create();
        m_callback->keyKind = kind;
        return m_taskMgr2->FindTaskAsync(kind, keys.data(), static_cast<uint32_t>(keys.size()),
                                         scope, static_cast<IFindTaskCallback*>(m_callback.Get()),
                                         9);
    }
    // Runs Find and answers what the callback heard.
    std::vector<std::string> Found(uint32_t kind, std::vector<const char16_t*> keys,
                                   uint32_t scope = 0) {
        const HRESULT hr = Find(kind, std::move(keys), scope);
        if (hr != S_OK) return {"FindTaskAsync " + HexResult(hr)};
        if (!zk::testing::PumpUntil([&] { return m_callback->IsComplete(); })) return {"no end"};
        return m_callback->log;
    }
    static std::string Item(CTaskBasic* basic, const std::string& key, uint32_t index) {
        return "ItemFound " + std::to_string(basic->GetTaskId()) + " " + key + " #" +
               std::to_string(index);
    }
    void Exec(const std::string& sql) {
        CSqliteDatabase db;
        ASSERT_TRUE(db.Open(Folder() + u"TaskDb.dat"));
        ASSERT_EQ(sqlite3_exec(db.GetHandle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        db.Close();
    }

    os::ComPtr<ITaskMgr2> m_taskMgr2;
    os::ComPtr<CFindLog> m_callback;
    std::vector<os::ComPtr<CTaskBasic>> m_basics;
};

// A key ending in two slashes finds, through the one-key lookup, the task
// whose stored URL differs only in letter case and ends in one slash; the
// task object is loaded on the way and the key is the searched form, kept by
// the search: the caller's text may go once the call returned.
TEST_F(TaskMgrFindTest, AKeyWithTwoSlashesFindsTheStoredUrlWithOne) {
    CTaskBasic* stored = StoredP2sp(u"http://Files.example/Dir/", u"dir.bin", true);
    StoredP2sp(u"http://files.example/other/", u"other.bin");
    ASSERT_EQ(stored->GetTaskObject(), nullptr);
    auto key = std::make_unique<std::u16string>(u"HTTP://FILES.EXAMPLE/dir//");
    ASSERT_EQ(Find(0, {key->c_str()}), S_OK);
    key.reset();
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return m_callback->IsComplete(); }));
    EXPECT_EQ(m_callback->log,
              (std::vector<std::string>{Item(stored, "http://files.example/dir/", 0), kFound}));
    EXPECT_NE(stored->GetTaskObject(), nullptr);
}

// Several keys compare every P2SP row here: only the tasks whose normalised
// URL equals a key without ASCII case are reported, each with its key's index.
// Letters beyond ASCII keep their case, as the one-key lookup's NOCASE keeps
// it, whatever the process's locale folds.
TEST_F(TaskMgrFindTest, SeveralKeysReportOnlyTheTasksOfTheirKeys) {
    const char* locale = std::setlocale(LC_ALL, "C.UTF-8");
    CTaskBasic* two = StoredP2sp(u"http://a.example/two.bin", u"two.bin", true);
    StoredP2sp(u"http://a.example/one.bin", u"one.bin");
    StoredP2sp(u"http://a.example/\u00e4.bin", u"umlaut.bin");
    EXPECT_EQ(Found(0, {u"http://nothing.example/", u"HTTP://A.EXAMPLE/TWO.BIN",
                        u"http://a.example/\u00c4.bin"}),
              (std::vector<std::string>{Item(two, "http://a.example/two.bin", 1), kFound}));
    EXPECT_EQ(Found(0, {u"http://a.example/\u00c4.bin"}), std::vector<std::string>{kNothing});
    if (locale) std::setlocale(LC_ALL, "C");
}

// Several keys match every stored task's URL, of whatever family, then read
// the matches' P2SP rows: a task of another family whose URL is a key is not
// reported, and two P2SP tasks of one URL both are.
TEST_F(TaskMgrFindTest, SeveralKeysReportOnlyP2spTasksOfAMatchedUrl) {
    os::ComPtr<IEmuleTask> emule;
    ASSERT_EQ(
        m_taskMgr->CreateEmuleTask(u"ed2k://|file|mine.avi|4096|00112233445566778899AABBCCDDEEFF|/",
                                   u"", Folder().c_str(), u"mine.avi", u"", emule.Put()),
        S_OK);
    CTaskBasic* ed2k = Stored(emule, false);
    Exec("UPDATE TaskBase SET Url='http://a.example/same.bin' WHERE TaskId=" +
         std::to_string(ed2k->GetTaskId()));
    CTaskBasic* first = StoredP2sp(u"http://a.example/same.bin", u"first.bin", true);
    CTaskBasic* second = StoredP2sp(u"http://a.example/same.bin", u"second.bin");
    EXPECT_EQ(Found(0, {u"http://nothing.example/", u"http://a.example/same.bin"}),
              (std::vector<std::string>{Item(first, "http://a.example/same.bin", 1),
                                        Item(second, "http://a.example/same.bin", 1), kFound}));
}

// The scope picks the tasks by their background mark (RemovingToRecycleTime
// -1): 0 every task, 1 the others, 2 the background ones, anything else none.
TEST_F(TaskMgrFindTest, TheScopePicksTasksByTheirBackgroundMark) {
    CTaskBasic* plain = StoredP2sp(u"http://a.example/plain.bin", u"plain.bin");
    CTaskBasic* background = StoredP2sp(u"http://a.example/background.bin", u"background.bin");
    Exec("UPDATE TaskBase SET RemovingToRecycleTime=-1 WHERE TaskId=" +
         std::to_string(background->GetTaskId()));
    const std::string plainItem = Item(plain, "http://a.example/plain.bin", 0);
    const std::string backgroundItem = Item(background, "http://a.example/background.bin", 1);
    const struct {
        uint32_t scope;
        std::vector<std::string> heard;
    } cases[] = {
        {0, {plainItem, backgroundItem, kFound}},
        {1, {plainItem, kFound}},
        {2, {backgroundItem, kFound}},
        {3, {kNothing}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope);
        EXPECT_EQ(
            Found(0, {u"http://a.example/plain.bin", u"http://a.example/background.bin"}, c.scope),
            c.heard);
    }
}

// A task in a category of another user than the current one (none here) is
// not reported; in a category without a user it is.
TEST_F(TaskMgrFindTest, ATaskOfAnotherUsersCategoryIsNotReported) {
    CTaskBasic* stored = StoredP2sp(u"http://a.example/theirs.bin", u"theirs.bin");
    auto theirs = os::ComObject<CTaskCategoryDouble>::Create(7u, u"someone-else");
    auto nobodys = os::ComObject<CTaskCategoryDouble>::Create(7u, u"");
    stored->SetCategory(theirs.Get());
    EXPECT_EQ(Found(0, {u"http://a.example/theirs.bin"}), std::vector<std::string>{kNothing});
    stored->SetCategory(nobodys.Get());
    EXPECT_EQ(Found(0, {u"http://a.example/theirs.bin"}),
              (std::vector<std::string>{Item(stored, "http://a.example/theirs.bin", 0), kFound}));
    stored->SetCategory(nullptr);
}

// Kind 1 finds a stored BitTorrent task by its info hash and loads it with its
// file rows.
TEST_F(TaskMgrFindTest, AnInfoHashFindsTheBitTorrentTaskWithItsFiles) {
    const ParsedTorrent parsed = ParseSingleFileTorrent();
    ASSERT_TRUE(parsed.info);
    const std::u16string& seed = parsed.seed;
    const os::ComPtr<IBtSeedFileInfo>& info = parsed.info;
    uint8_t infoId[20] = {};
    ASSERT_EQ(info->GetInfoId(infoId), S_OK);
    const uint32_t indexes[] = {0};
    os::ComPtr<IBtTask> bt;
    ASSERT_EQ(m_taskMgr->CreateBtTask(seed.c_str(), info.Get(), (Folder() + u"bt/").c_str(),
                                      nullptr, indexes, 1, nullptr, 0, bt.Put()),
              S_OK);
    CTaskBasic* stored = Stored(bt, true);
    ASSERT_EQ(stored->GetTaskObject(), nullptr);

    uint8_t other[20] = {1};
    EXPECT_EQ(Found(1, {reinterpret_cast<const char16_t*>(other),
                        reinterpret_cast<const char16_t*>(infoId)}),
              (std::vector<std::string>{Item(stored, Hex(infoId, 20), 1), kFound}));
    auto* task = static_cast<CBtTask*>(stored->GetTaskObject());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->FileTable().Size(), 1u);
    // The scope holds for several info hashes too: the task is no background task.
    EXPECT_EQ(
        Found(1,
              {reinterpret_cast<const char16_t*>(other), reinterpret_cast<const char16_t*>(infoId)},
              2),
        std::vector<std::string>{kNothing});
}

// Kind 2 finds an eD2k task by its file hash; kind 3 a P2SP task of an
// offline-service link by the GCID the link carries.
TEST_F(TaskMgrFindTest, FileHashesAndOfflineLinksFindTheirTasks) {
    os::ComPtr<IEmuleTask> emule;
    ASSERT_EQ(
        m_taskMgr->CreateEmuleTask(u"ed2k://|file|mine.avi|4096|00112233445566778899AABBCCDDEEFF|/",
                                   u"", Folder().c_str(), u"mine.avi", u"", emule.Put()),
        S_OK);
    CTaskBasic* ed2k = Stored(emule, true);
    const uint8_t hash[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(Found(2, {reinterpret_cast<const char16_t*>(hash)}),
              (std::vector<std::string>{Item(ed2k, Hex(hash, 16), 0), kFound}));

    const std::u16string link =
        u"http://h.example/f.zv?type=zvod&tcid=15161718191a1b1c1d1e1f202122232425262728"
        u"&gcid=0102030405060708090a0b0c0d0e0f1011121314&name=movie&ext=.mkv&filesize=1000";
    CTaskBasic* offline = StoredP2sp(link, u"movie.mkv", true);
    StoredP2sp(u"http://h.example/plain.bin", u"plain.bin");
    EXPECT_EQ(Found(3, {u"http://not-a-link.example/", link.c_str()}),
              (std::vector<std::string>{Item(offline, os::ToUtf8(link), 1), kFound}));
}

// The one-key form hears ItemFound without the key, then Complete, through
// an object that answers no id of its own.
TEST_F(TaskMgrFindTest, TheOneKeyFormCallsTheCallersTwoOperations) {
    CTaskBasic* stored = StoredP2sp(u"http://a.example/one.bin", u"one.bin");
    auto caller = os::ComObject<COneFindLog>::Create();
    ASSERT_EQ(m_taskMgr->FindTaskAsync(0, u"http://a.example/one.bin", 0, caller.Get(), 4), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return caller->log.size() == 2; }));
    EXPECT_EQ(caller->log,
              (std::vector<std::string>{"ItemFound " + std::to_string(stored->GetTaskId()) + " #4",
                                        "Complete 0x0 #4"}));
    // Without a callback the search runs and tells nobody.
    EXPECT_EQ(m_taskMgr->FindTaskAsync(0, u"http://a.example/one.bin", 0, nullptr, 0), S_OK);
    WaitIdle();
}

// Argument errors and a kind 3 search without a link answer at once and
// call nothing back.
TEST_F(TaskMgrFindTest, BadArgumentsAnswerAtOnceWithoutACallback) {
    const char16_t* const nulls[] = {nullptr, nullptr};
    const struct {
        const char* what;
        uint32_t kind;
        const char16_t* const* keys;
        uint32_t count;
        HRESULT expected;
    } cases[] = {
        {"kind 4", 4, nulls, 1, E_INVALIDARG},
        {"null array", 0, nullptr, 1, E_INVALIDARG},
        {"no key", 0, nulls, 0, E_INVALIDARG},
        {"only null keys", 1, nulls, 2, E_INVALIDARG},
    };
    auto callback = os::ComObject<CFindLog>::Create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_taskMgr2->FindTaskAsync(c.kind, c.keys, c.count, 0,
                                            static_cast<IFindTaskCallback*>(callback.Get()), 0),
                  c.expected);
    }
    EXPECT_EQ(m_taskMgr->FindTaskAsync(0, nullptr, 0, callback.Get(), 0), E_INVALIDARG);
    EXPECT_EQ(Find(3, {u"http://a.example/plain.bin", u"", nullptr}), E_FAIL);
    WaitIdle();
    EXPECT_TRUE(callback->log.empty());
    EXPECT_TRUE(m_callback->log.empty());
}

// A lookup that fails completes with its failure and reports no task.
TEST_F(TaskMgrFindTest, AFailedLookupCompletesWithItsFailure) {
    StoredP2sp(u"http://a.example/one.bin", u"one.bin");
    Exec("DROP TABLE P2spTask");
    EXPECT_EQ(Found(0, {u"http://a.example/one.bin", u"http://a.example/two.bin"}),
              std::vector<std::string>{"Complete " + HexResult(E_FAIL)});
}

// After the kernel's shut-down the manager answers kKernelNotReady, builds
// nothing and calls nothing back.
TEST_F(TaskMgrFindTest, AfterUninitializeItAnswersNotReadyAndCallsNothingBack) {
    StoredP2sp(u"http://a.example/one.bin", u"one.bin");
    m_basics.clear();
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    EXPECT_EQ(Find(0, {u"http://a.example/one.bin"}), kKernelNotReady);
    zk::testing::PumpReady();
    EXPECT_TRUE(m_callback->log.empty());
    m_kernel = nullptr;
}

// A search the processors refuse answers their code and completes once, aborted.
TEST_F(TaskMgrFindTest, ARefusedSearchAnswersTheRefusalAndCompletesAborted) {
    CCommandProcessor* executor = m_kernel->GetCommandExecutor();
    executor->SignalStop();
    executor->Shutdown();
    EXPECT_EQ(Find(0, {u"http://a.example/one.bin"}), E_UNEXPECTED);
    zk::testing::PumpReady();
    EXPECT_EQ(m_callback->log, std::vector<std::string>{"Complete " + HexResult(E_ABORT)});
}

}  // namespace
}  // namespace ZkTorvane
