/*
 * Runs existence checks against real files and watches how they end. The fixture makes two files
 * and a folder in a temporary directory; a test then builds a checker over a path list, starts a
 * check on a job thread and pumps its own thread until the callback has been counted or the
 * command has finished. The found files are read after that, through the list interfaces. Tests
 * that must stop a check at a known point submit a gated job themselves, and a pair of events
 * holds it inside its first path.
 */
#include "task/file/FileExistenceChecker.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/file/File.h"
#include "platform/sync/Sync.h"
#include "task/file/FileExistenceCheckJob.h"
#include "testing/CommandHost.h"
#include "testing/FakeCommandExecutorHost.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// Keeps the arguments of the latest call and counts the calls. There is no lock, because the
// completion is expected on the thread that pumps; the recorded thread id lets a test confirm
// that.
class RecordingCallback : public IFileExistenceCheckCallback {
public:
    using Interfaces = os::InterfaceMap<IFileExistenceCheckCallback>;

    HRESULT Complete(IFileExistenceChecker* checker, HRESULT result, uint32_t cookie) override {
        // Stored without a reference, so it may be compared only while the test still holds the
        // checker.
        this->checker = checker;
        this->result = result;
        this->cookie = cookie;
        thread = os::CurrentThreadId();
        ++calls;
        return S_OK;
    }

    IFileExistenceChecker* checker = nullptr;
    // Starts at a value other than S_OK, so a callback that never came cannot pass for a success.
    HRESULT result = S_FALSE;
    uint32_t cookie = 0;
    uint64_t thread = 0;
    int calls = 0;

protected:
    virtual ~RecordingCallback() = default;
};

struct Found {
    std::u16string name;
    std::u16string path;
    uint64_t size;
};

// Copies the list into plain values that outlive it. The checks are EXPECTs because a gtest ASSERT
// returns without a value and does not compile in a function that returns one.
std::vector<Found> ExistingFiles(IFileExistenceChecker* checker) {
    os::ComPtr<IFileInfoList> list;
    EXPECT_EQ(checker->GetExistingFileList(list.Put()), S_OK);
    uint32_t count = 0;
    EXPECT_EQ(list->GetCount(&count), S_OK);
    std::vector<Found> found;
    for (uint32_t i = 0; i < count; ++i) {
        // A fresh pointer for each round, since GetItem refuses an out pointer that already holds
        // something.
        os::ComPtr<IFileInfo> item;
        EXPECT_EQ(list->GetItem(i, item.Put()), S_OK);
        // Both must start null or the getters answer E_INVALIDARG. Each returned string is new and
        // belongs to this loop, which frees it after copying.
        os::BSTR name = nullptr, path = nullptr;
        uint64_t size = 0;
        EXPECT_EQ(item->GetName(&name), S_OK);
        EXPECT_EQ(item->GetPath(&path), S_OK);
        EXPECT_EQ(item->GetSize(&size), S_OK);
        found.push_back({os::BstrToString(name), os::BstrToString(path), size});
        os::SysFreeString(name);
        os::SysFreeString(path);
    }
    return found;
}

class FileExistenceCheckerTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on half a directory.
    void SetUp() override {
        ASSERT_TRUE(commandHost.Init());
        ASSERT_TRUE(os::WriteFile(dir.File(u"a.txt"), "a"));
        ASSERT_TRUE(os::WriteFile(dir.File(u"b.txt"), "b"));
        ASSERT_TRUE(os::CreateDirectory(dir.File(u"folder")));
    }

    // An empty vector passes a count of 0, possibly with a null array, and is still expected to
    // yield a checker.
    os::ComPtr<IFileExistenceChecker> Create(std::vector<const char16_t*> paths,
                                             const char16_t* folder) {
        os::ComPtr<IFileExistenceChecker> checker;
        EXPECT_EQ(CFileExistenceChecker::Create(paths.data(), uint32_t(paths.size()), folder,
                                                host.Get(), checker.Put()),
                  S_OK);
        return checker;
    }

    // Runs a check to its end and answers the callback.
    os::ComPtr<RecordingCallback> Check(IFileExistenceChecker* checker) {
        os::ComPtr<RecordingCallback> callback = os::ComObject<RecordingCallback>::Create();
        // The cookie 7 is compared again in the test that looks at every callback argument.
        EXPECT_EQ(checker->CheckAsync(callback.Get(), 7), S_OK);
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return callback->calls > 0; }));
        return callback;
    }

    zk::testing::TempDir dir;
    zk::testing::CommandHost commandHost;
    // Declared after commandHost because its initializer takes that object's executor. Members are
    // destroyed in reverse order, so this reference goes before the executor does.
    os::ComPtr<zk::testing::FakeCommandExecutorHost> host =
        zk::testing::FakeCommandExecutorHost::Create(&commandHost.executor());
};

TEST_F(FileExistenceCheckerTest, FolderMustBeEmptyOrAbsolute) {
    const char16_t* paths[] = {u"a.txt"};
    struct Case {
        const char16_t* folder;
        HRESULT answer;
    } cases[] = {
        {nullptr, S_OK},          {u"", S_OK},
        {u"/tmp", S_OK},          {u"/", S_OK},
        {u"C", E_INVALIDARG},     {u"C:\\", E_INVALIDARG},
        {u"tmp/x", E_INVALIDARG}, {u"./x", E_INVALIDARG},
    };
    // Null, empty and anything starting with "/" pass; "C:\\" fails like "tmp/x", so a drive
    // letter does not make a folder absolute here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        os::ComPtr<IFileExistenceChecker> checker;
        EXPECT_EQ(CFileExistenceChecker::Create(paths, 1, c.folder, host.Get(), checker.Put()),
                  c.answer);
        // A refusal must also leave the out pointer empty.
        EXPECT_EQ(checker != nullptr, c.answer == S_OK);
    }
    os::ComPtr<IFileExistenceChecker> checker;
    // Each of these two calls spoils one argument: first the host is missing, then the array is
    // null although the count says 1.
    EXPECT_EQ(CFileExistenceChecker::Create(paths, 1, nullptr, nullptr, checker.Put()),
              E_INVALIDARG);
    EXPECT_EQ(CFileExistenceChecker::Create(nullptr, 1, nullptr, host.Get(), checker.Put()),
              E_INVALIDARG);
}

// Seven entries go in and two come out. The empty, null, missing, folder and wildcard entries are
// passed over without turning the result into a failure.
TEST_F(FileExistenceCheckerTest, ReportsExistingFilesUnderTheirGivenNames) {
    os::ComPtr<IFileExistenceChecker> checker =
        Create({u"a.txt", u"", nullptr, u"missing.txt", u"folder", u"*.txt", u"b.txt"},
               dir.path().c_str());
    os::ComPtr<RecordingCallback> callback = Check(checker);
    EXPECT_EQ(callback->result, S_OK);
    EXPECT_EQ(callback->cookie, 7u);
    // The check ran on a job thread, yet the completion must arrive on the thread that pumps.
    EXPECT_EQ(callback->thread, os::CurrentThreadId());
    EXPECT_TRUE(os::IsSameObject(callback->checker, checker.Get()));
    const std::vector<Found> found = ExistingFiles(checker);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, u"a.txt");
    EXPECT_EQ(found[0].path, u"");
    EXPECT_EQ(found[0].size, UINT64_MAX);
    EXPECT_EQ(found[1].name, u"b.txt");

    // Absolute paths without a folder; a folder ending in its separator.
    const std::u16string a = dir.File(u"a.txt"), folder = dir.path() + u"/";
    // Builds a new checker for each call, so one count cannot include files found by an earlier
    // check.
    auto countFound = [&](const char16_t* path, const char16_t* folder) {
        os::ComPtr<IFileExistenceChecker> checker = Create({path}, folder);
        Check(checker);
        return ExistingFiles(checker).size();
    };
    EXPECT_EQ(countFound(a.c_str(), nullptr), 1u);
    EXPECT_EQ(countFound(u"b.txt", folder.c_str()), 1u);
}

// Answers the first path only once the test lets it, so that the test can cancel
// while the job is between its first and second path.
class GatedCheckJob : public CFileExistenceCheckJob {
public:
    GatedCheckJob(CFileExistenceChecker* checker, os::Event* reached, os::Event* go)
        : CFileExistenceCheckJob(checker), m_reached(reached), m_go(go) {}
    // Must come first: the job thread may still be inside the PathExists override, using m_calls
    // and the events. Left to the base destructor, the wait would begin after this class's part
    // was gone.
    ~GatedCheckJob() override { StopAndWait(); }

protected:
    bool PathExists(const std::u16string& path) override {
        // The first call reports its arrival and blocks; later calls go straight through. The base
        // method still gives the answer, so the held path counts as a normal result.
        if (m_calls++ == 0) {
            m_reached->Set();
            // Given no timeout, so once the job has arrived here the test has to set the event, or
            // StopAndWait would wait forever.
            m_go->Wait();
        }
        return CFileExistenceCheckJob::PathExists(path);
    }

private:
    // Both events are borrowed from the test and have to outlive the job's thread.
    os::Event* m_reached;
    os::Event* m_go;
    int m_calls = 0;
};

// The cancel lands while "a.txt" is being answered. That path is still recorded, the check stops
// before "b.txt", and one of three entries remains.
TEST_F(FileExistenceCheckerTest, CancelKeepsTheResultsFoundSoFar) {
    os::ComPtr<IFileExistenceChecker> checker =
        Create({u"a.txt", u"b.txt", u"a.txt"}, dir.path().c_str());
    os::Event reached(true, false), go(true, false);
    // Nothing here deletes the job: the processor owns it after submission.
    auto* job = new GatedCheckJob(os::ImplementationOf<CFileExistenceChecker>(checker.Get()),
                                  &reached, &go);
    os::ComPtr<RecordingCallback> callback = os::ComObject<RecordingCallback>::Create();
    // Set before Submit, since the job can start running as soon as it is submitted.
    ASSERT_EQ(job->SetCallback(callback.Get(), checker.Get(), 3), S_OK);
    ASSERT_EQ(commandHost.executor().Submit(job), S_OK);
    // A limited wait, so a job that never starts fails the test and does not hang it.
    ASSERT_TRUE(reached.Wait(10000));
    // Cancel has to precede go.Set(); in the other order the job could finish all its paths first.
    EXPECT_EQ(checker->Cancel(), S_OK);
    go.Set();
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return callback->calls > 0; }));
    EXPECT_EQ(callback->result, kJobStoppedEarly);
    const std::vector<Found> found = ExistingFiles(checker);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, u"a.txt");
}

// Cancel comes from the interface thread while the job polls the flag on its own,
// with nothing else ordering the two: ThreadSanitizer sees any plain flag here.
TEST_F(FileExistenceCheckerTest, CancelWhileTheJobRuns) {
    // The length gives Cancel a good chance to land in mid-run. As no path exists, the list is
    // empty wherever the job stops.
    const std::vector<const char16_t*> paths(5000, u"missing.txt");
    os::ComPtr<IFileExistenceChecker> checker = Create(paths, dir.path().c_str());
    os::ComPtr<RecordingCallback> callback = os::ComObject<RecordingCallback>::Create();
    ASSERT_EQ(checker->CheckAsync(callback.Get(), 1), S_OK);
    EXPECT_EQ(checker->Cancel(), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return callback->calls > 0; }));
    // Almost always stopped early; a job that raced through every path finished.
    EXPECT_TRUE(callback->result == kJobStoppedEarly || callback->result == S_OK);
    EXPECT_TRUE(ExistingFiles(checker).empty());
}

// Uses the same gate as the cancel test, but the stop comes from the executor and the checker
// itself is never cancelled.
TEST_F(FileExistenceCheckerTest, StopEventEndsTheCheckEarly) {
    os::ComPtr<IFileExistenceChecker> checker = Create({u"a.txt", u"b.txt"}, dir.path().c_str());
    os::Event reached(true, false), go(true, false);
    auto* job = new GatedCheckJob(os::ImplementationOf<CFileExistenceChecker>(checker.Get()),
                                  &reached, &go);
    os::ComPtr<RecordingCallback> callback = os::ComObject<RecordingCallback>::Create();
    ASSERT_EQ(job->SetCallback(callback.Get(), nullptr, 3), S_OK);
    ASSERT_EQ(commandHost.executor().Submit(job), S_OK);
    ASSERT_TRUE(reached.Wait(10000));
    commandHost.executor().SignalStop();
    go.Set();
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return callback->calls > 0; }));
    EXPECT_EQ(callback->result, kJobStoppedEarly);
}

TEST_F(FileExistenceCheckerTest, ForeignCallbackIsDroppedButTheResultsArrive) {
    os::ComPtr<IFileExistenceChecker> checker = Create({u"a.txt"}, dir.path().c_str());
    // A real object that lacks the callback interface. CheckAsync takes a plain IUnknown, so the
    // mismatch shows up at run time and is not reported as an error.
    os::ComPtr<IFileExistenceChecker> other = Create({}, nullptr);  // no callback interface
    ASSERT_EQ(checker->CheckAsync(other.Get(), 1), S_OK);
    // With the callback dropped there is no call to count, so the wait watches the host's finished
    // commands.
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return commandHost.finished().size() == 1; }));
    EXPECT_EQ(ExistingFiles(checker).size(), 1u);
    EXPECT_EQ(checker->GetExistingFileList(nullptr), E_INVALIDARG);
}

// A refused submission never calls back: the caller must hear it from CheckAsync.
TEST_F(FileExistenceCheckerTest, CheckAsyncAnswersARefusedSubmission) {
    zk::testing::CommandHost stopped;  // never started: refuses every command
    os::ComPtr<zk::testing::FakeCommandExecutorHost> stoppedHost =
        zk::testing::FakeCommandExecutorHost::Create(&stopped.executor());
    const char16_t* paths[] = {u"a.txt"};
    os::ComPtr<IFileExistenceChecker> checker;
    ASSERT_EQ(CFileExistenceChecker::Create(paths, 1, nullptr, stoppedHost.Get(), checker.Put()),
              S_OK);
    os::ComPtr<RecordingCallback> callback = os::ComObject<RecordingCallback>::Create();
    EXPECT_EQ(checker->CheckAsync(callback.Get(), 1), E_UNEXPECTED);

    // The second way to be refused: the host has no executor at all. The caller sees the same
    // E_UNEXPECTED.
    os::ComPtr<zk::testing::FakeCommandExecutorHost> noExecutor =
        zk::testing::FakeCommandExecutorHost::Create(nullptr);
    // Emptied so that the next Create is handed a null out pointer.
    checker = nullptr;
    ASSERT_EQ(CFileExistenceChecker::Create(paths, 1, nullptr, noExecutor.Get(), checker.Put()),
              S_OK);
    EXPECT_EQ(checker->CheckAsync(callback.Get(), 1), E_UNEXPECTED);
    // The same recorder was passed to both refused checks, so zero covers both.
    EXPECT_EQ(callback->calls, 0);
}

}  // namespace
}  // namespace ZkTorvane
