/*
 * Runs the decode job on a real command host against files in a temporary folder, then checks the
 * disk, the task's record and the task's status. Decode() puts the task in Started, initialises
 * the operation from the extra, submits it and pumps until the completion has been noted. The
 * processor deletes the operation, so the outcome is kept in Observed, which belongs to the
 * fixture. A test can put a lambda in place of the library decode to make a failure happen at a
 * chosen point.
 */
#include "task/file/GzipDecodeOperation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "foundation/GzipDecode.h"
#include "foundation/GzipTestSupport.h"
#include "foundation/Verify.h"
#include "platform/file/File.h"
#include "platform/file/RegularFile.h"
#include "platform/file/SymbolicLink.h"
#include "platform/text/Text.h"
#include "task/TaskCoreTestSupport.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// The extra double that answers the task it belongs to, as a real extra does.
class CExtraOfTask : public CFakeExtra {
public:
    using CFakeExtra::CFakeExtra;
    // Detach hands the temporary pointer's reference to the caller, who has to release it. Without
    // an owner *ppTask is left as it was, which is how a test plays an extra that belongs to no
    // task.
    HRESULT GetTask(ITask** ppTask) override {
        if (!owner) return E_FAIL;
        *ppTask = os::ComPtr<ITask>(owner).Detach();
        return S_OK;
    }
    ITask* owner = nullptr;  // not counted: the task holds this extra

protected:
    ~CExtraOfTask() = default;
};

// What an operation did, kept outside it: the processor deletes it.
struct Observed {
    // Counted on the job thread and read on the test's thread, hence atomic.
    std::atomic<int> attempts{0};
    HRESULT result = E_ABORT;  // Run's answer as the completion got it
    // A plain bool is enough: the completion runs on the interface thread, inside the same pump
    // that polls this flag.
    bool completed = false;
};

// Records its decodes and its result in *observed and retries without the real
// pause unless told to keep it; decode, when set, stands in for the library.
class CTestGzipDecodeOperation : public CGzipDecodeOperation {
public:
    using Decode = std::function<int(CTestGzipDecodeOperation*, const std::u16string&,
                                     const std::u16string&, uint64_t*, bool*)>;
    // observed is borrowed and must outlive the operation.
    explicit CTestGzipDecodeOperation(Observed* observed) : m_observed(observed) {}
    // Job thread or any.
    void Stop() { RequestStop(); }

    // Set this and realPause before submission, because the job thread reads both without a lock.
    Decode decode;
    bool realPause = false;

protected:
    int DecodeFile(const std::u16string& source, const std::u16string& target, uint64_t* pDecoded,
                   bool* pCreated) override {
        // Counted before the decode starts, so that an attempt which throws is still seen.
        ++m_observed->attempts;
        return decode ? decode(this, source, target, pDecoded, pCreated)
                      : CGzipDecodeOperation::DecodeFile(source, target, pDecoded, pCreated);
    }
    // True means that the next attempt may start. The real pauses would add 9 x 100 ms to a test
    // that uses up all ten attempts.
    bool WaitBeforeRetry() override {
        return realPause ? CGzipDecodeOperation::WaitBeforeRetry() : true;
    }

    // Setting completed before the base call does not let the test run on early: the pump looks at
    // the flag again only after this has returned, when the base has already updated the task.
    void OnCompleted(HRESULT result) override {
        m_observed->result = result;
        m_observed->completed = true;
        CGzipDecodeOperation::OnCompleted(result);
    }

private:
    Observed* m_observed;
};

// A missing file yields a marker instead of an error, so comparing it with the expected text
// simply fails. The limit is 16 MiB, far above the 50000 bytes of the largest sample.
std::string Contents(const std::u16string& path) {
    return os::ReadRegularFile(path, 1 << 24).value_or("<unreadable>");
}

class GzipDecodeOperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(commandHost.Init());
        linked = MakeLinkedTask(&manager, &log, false);
        extra = os::ComObject<CExtraOfTask>::Create(&log);
        // The link is needed both ways: Init reaches the record through the extra's owner, and the
        // task must hold this extra instead of the one it was made with.
        extra->owner = linked.task;
        linked.task->SetExtra(extra.Get());
        linked.extra = extra.Get();
        // The job expects the folder to end in a separator.
        Record()->savePath = dir.path() + u"/";
        Record()->name = u"a.txt.gz";
    }

    CTaskRecord* Record() { return linked.task->GetTaskRecord(); }
    // The task as the status machine leaves it while a decode is due.
    void Started() {
        linked.basic->SetStatus(TS_StartPending);
        linked.basic->SetStatus(TS_Started);
        // Cleared after the status changes, so that whatever the tests find in the logs was caused
        // by the operation.
        manager.ClearLog();
        log.clear();
    }
    // Starts the task, submits the operation and pumps until it completed;
    // answers Run's result.
    HRESULT Decode(CTestGzipDecodeOperation* operation) {
        Started();
        EXPECT_EQ(operation->Init(extra.Get()), S_OK);
        // Reset before Submit, since the job thread may begin counting at once; tests that loop
        // reuse the same Observed.
        observed.attempts = 0;
        observed.completed = false;
        // From here on the processor owns the operation, and the pointer must not be used again.
        EXPECT_EQ(commandHost.executor().Submit(operation), S_OK);
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return observed.completed; }));
        return observed.result;
    }
    // The raw pointer is owned by nobody until Submit takes it; a test that never submits has to
    // delete it itself.
    CTestGzipDecodeOperation* NewOperation() { return new CTestGzipDecodeOperation(&observed); }
    bool Logged(const std::string& entry) const {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
    bool NameChanged() const {
        return std::count(manager.events.begin(), manager.events.end(), "NameChanged") > 0;
    }

    zk::testing::TempDir dir;
    zk::testing::CommandHost commandHost;
    CFakeTaskManager manager;
    // Declared before extra and linked, which are built with its address, so that it is destroyed
    // after them.
    std::vector<std::string> log;
    os::ComPtr<CExtraOfTask> extra;
    LinkedTask linked;
    Observed observed;
};

// The plain target a.txt and the first numbered form are both taken, so the job has to settle on
// a(2).txt without touching either file.
TEST_F(GzipDecodeOperationTest, DecodesBesideItselfUnderTheNextFreeName) {
    const std::string plain = MixedBytes(9000);
    ASSERT_TRUE(os::WriteFile(dir.File(u"a.txt.gz"), GzipBytes(plain)));
    ASSERT_TRUE(os::WriteFile(dir.File(u"a.txt"), "first"));
    ASSERT_TRUE(os::WriteFile(dir.File(u"a(1).txt"), "second"));
    auto* operation = NewOperation();
    EXPECT_EQ(Decode(operation), S_OK);

    EXPECT_EQ(Contents(dir.File(u"a(2).txt")), plain);
    EXPECT_FALSE(os::FileExists(dir.File(u"a.txt.gz")));
    EXPECT_EQ(Contents(dir.File(u"a.txt")), "first");
    EXPECT_EQ(Contents(dir.File(u"a(1).txt")), "second");
    EXPECT_EQ(Record()->name, u"a(2).txt");
    EXPECT_EQ(Record()->resourceSize, plain.size());
    EXPECT_TRUE(NameChanged());
    EXPECT_TRUE(Logged("extra ClearSocketConnectInfo"));
    EXPECT_EQ(linked.basic->GetStatusValue(), TS_Succeeded);
}

// Only the last extension goes, whatever it is: x.tar.gz gives x.tar. A number is put before the
// extension that remains, so c.d.e becomes c.d(1).e, or at the end when none remains, as in
// data(1). Folders count as taken names too.
TEST_F(GzipDecodeOperationTest, TargetIsTheNameWithoutItsLastExtensionOrItsFirstFreeNumber) {
    struct Case {
        const char16_t* source;
        std::vector<const char16_t*> takenFiles;
        std::vector<const char16_t*> takenFolders;
        const char16_t* target;
    } const cases[] = {
        {u"x.tar.gz", {}, {}, u"x.tar"},
        {u"data.gzip", {u"data"}, {}, u"data(1)"},
        {u"b.txt.gz", {}, {u"b.txt", u"b(1).txt"}, u"b(2).txt"},
        {u"c.d.e.gz", {u"c.d.e"}, {}, u"c.d(1).e"},
        {u"empty.gz", {}, {}, u"empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.source));
        // Each archive holds its own target's name, so output from another case cannot pass for
        // this one. The cases share one folder, and their names must therefore stay distinct.
        ASSERT_TRUE(os::WriteFile(dir.File(c.source), GzipBytes(os::ToUtf8(c.target))));
        for (const char16_t* name : c.takenFiles) ASSERT_TRUE(os::WriteFile(dir.File(name), ""));
        for (const char16_t* name : c.takenFolders)
            ASSERT_TRUE(os::CreateDirectory(dir.File(name)));
        Record()->name = c.source;
        EXPECT_EQ(Decode(NewOperation()), S_OK);
        EXPECT_EQ(Record()->name, c.target);
        EXPECT_EQ(Contents(dir.File(c.target)), os::ToUtf8(c.target));
    }
}

// gzread hands back what a truncated stream has and ends as if complete: the
// decode must still count as failed, keep the source and remove its output.
TEST_F(GzipDecodeOperationTest, TruncatedSourceIsKeptAndTheTaskSucceedsUnderItsOldName) {
    const std::string whole = GzipBytes(MixedBytes(50000));
    const std::string truncated = whole.substr(0, whole.size() / 2);
    ASSERT_TRUE(os::WriteFile(dir.File(u"a.txt.gz"), truncated));
    // A size unlike the decoded one, to show that a failed decode leaves the record alone.
    Record()->resourceSize = 1234;
    auto* operation = NewOperation();
    EXPECT_EQ(Decode(operation), E_FAIL);

    // A truncated stream counts as an unreadable source, so the job uses up all of kMaxAttempts
    // before it gives up.
    EXPECT_EQ(observed.attempts, 10);
    EXPECT_EQ(Contents(dir.File(u"a.txt.gz")), truncated);
    EXPECT_FALSE(os::FileExists(dir.File(u"a.txt")));
    EXPECT_EQ(Record()->name, u"a.txt.gz");
    EXPECT_EQ(Record()->resourceSize, 1234u);
    EXPECT_FALSE(NameChanged());
    EXPECT_TRUE(Logged("extra ClearSocketConnectInfo"));
    // A failed decode still ends the download well, because the compressed file is intact; only a
    // failed check turns the task to Failed.
    EXPECT_EQ(linked.basic->GetStatusValue(), TS_Succeeded);
}

TEST_F(GzipDecodeOperationTest, MissingGzipFunctionFailsAtOnceAndKeepsTheSource) {
    const std::string gz = GzipBytes("plain");
    ASSERT_TRUE(os::WriteFile(dir.File(u"a.txt.gz"), gz));
    auto* operation = NewOperation();
    operation->decode = [](CTestGzipDecodeOperation*, const std::u16string& source,
                           const std::u16string& target, uint64_t* pDecoded, bool* pCreated) {
        // The middle function is null while open and close are real, so the table is only partly
        // filled.
        const GzipFunctions lacking = {LinkedGzipFunctions().open, nullptr,
                                       LinkedGzipFunctions().close};
        return GzipDecodeFile(source, target, true, pDecoded, nullptr, lacking, pCreated);
    };
    EXPECT_EQ(Decode(operation), E_FAIL);
    // A missing function is not retried, unlike an unreadable source, which takes ten attempts.
    EXPECT_EQ(observed.attempts, 1);
    EXPECT_EQ(Contents(dir.File(u"a.txt.gz")), gz);
    EXPECT_FALSE(os::FileExists(dir.File(u"a.txt")));
    EXPECT_EQ(Record()->name, u"a.txt.gz");
    EXPECT_EQ(linked.basic->GetStatusValue(), TS_Succeeded);
}

// The record's folder and name come from outside: the job neither decodes nor
// deletes anything unless both stay inside the download's folder.
TEST_F(GzipDecodeOperationTest, NamesThatLeaveTheFolderAreRefused) {
    ASSERT_TRUE(os::CreateDirectory(dir.File(u"sub")));
    const std::string gz = GzipBytes("outside");
    ASSERT_TRUE(os::WriteFile(dir.File(u"outside.txt.gz"), gz));
    // Either slash in the name counts as leaving the folder, and an empty or relative folder is
    // refused. The last three names fail through their targets: without the last extension, .gz
    // leaves an empty name, ..gz leaves one dot and ...gz leaves two.
    struct Case {
        std::u16string folder;
        const char16_t* name;
    } const cases[] = {
        {dir.File(u"sub/"), u"../outside.txt.gz"},
        {dir.File(u"sub/"), u"..\\outside.txt.gz"},
        {u"", u"outside.txt.gz"},
        {u"relative/", u"outside.txt.gz"},
        {dir.path() + u"/", u".gz"},
        {dir.path() + u"/", u"..gz"},
        {dir.path() + u"/", u"...gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.folder + c.name));
        Record()->savePath = c.folder;
        Record()->name = c.name;
        EXPECT_EQ(Decode(NewOperation()), E_FAIL);
        // Refused before any decode, so the library never sees such a path.
        EXPECT_EQ(observed.attempts, 0);
        EXPECT_EQ(Record()->name, c.name);
        EXPECT_EQ(linked.basic->GetStatusValue(), TS_Succeeded);
    }
    EXPECT_EQ(Contents(dir.File(u"outside.txt.gz")), gz);
    EXPECT_FALSE(os::FileExists(dir.File(u"outside.txt")));
}

// The task stays Started while the job runs: a check that fails inside it must
// still end the task, and leave the files as they were: a partial target the
// decode created goes, a file someone else put under the name between the
// choice and the creation stays.
TEST_F(GzipDecodeOperationTest, AFailedCheckInsideTheJobEndsTheTaskFailedAndKeepsTheSource) {
    const std::string gz = GzipBytes("plain");
    // Both rounds put a file under the target name and then fail; they differ only in the created
    // flag, which alone decides whether the job may delete that file.
    for (const bool created : {true, false}) {
        SCOPED_TRACE(created ? "the decode's own target" : "another's file under the name");
        ASSERT_TRUE(os::WriteFile(dir.File(u"a.txt.gz"), gz));
        (void)os::DeleteFile(dir.File(u"a.txt"));
        Record()->resourceSize = 1234;
        auto* operation = NewOperation();
        // The return type must be spelled out: the body only throws, so the lambda would otherwise
        // be deduced as void and not fit Decode.
        operation->decode = [created](CTestGzipDecodeOperation*, const std::u16string&,
                                      const std::u16string& target, uint64_t*,
                                      bool* pCreated) -> int {
            (void)os::WriteFile(target, created ? "part" : "theirs");
            *pCreated = created;
            zk::win32::RaiseVerifyFailure("FALSE", "test", __FILE__, __LINE__);
        };
        EXPECT_EQ(Decode(operation), E_FAIL);

        EXPECT_EQ(observed.attempts, 1);
        EXPECT_EQ(Contents(dir.File(u"a.txt.gz")), gz);
        if (created)
            EXPECT_FALSE(os::FileExists(dir.File(u"a.txt"))) << "the partial target is removed";
        else
            EXPECT_EQ(Contents(dir.File(u"a.txt")), "theirs");
        EXPECT_EQ(Record()->name, u"a.txt.gz");
        EXPECT_EQ(Record()->resourceSize, 1234u);
        EXPECT_TRUE(Logged("extra ClearSocketConnectInfo"));
        // The one outcome here that ends in Failed; an ordinary E_FAIL from the job leaves the
        // task Succeeded.
        EXPECT_EQ(linked.basic->GetStatusValue(), TS_Failed);
        EXPECT_EQ(extra->record.failureErrorCode, kFailureGeneral);
    }
}

TEST_F(GzipDecodeOperationTest, StopRequestEndsThePauseBeforeTheNextAttempt) {
    ASSERT_TRUE(os::WriteFile(dir.File(u"a.txt.gz"), "kept"));
    auto* operation = NewOperation();
    // The real pause is what notices the stop; the shortened one answers true regardless.
    operation->realPause = true;
    operation->decode = [](CTestGzipDecodeOperation* self, const std::u16string&,
                           const std::u16string&, uint64_t*, bool*) {
        // Stopping is asked before the unreadable result is returned, so the request already
        // stands when the pause begins and no second attempt follows.
        self->Stop();
        return int(kGzipSourceUnreadable);
    };
    EXPECT_EQ(Decode(operation), kJobStoppedEarly);
    EXPECT_EQ(observed.attempts, 1);
    EXPECT_EQ(Contents(dir.File(u"a.txt.gz")), "kept");
    EXPECT_EQ(Record()->name, u"a.txt.gz");
}

TEST_F(GzipDecodeOperationTest, ALinkPlantedAtTheDecodedNameIsNeverWrittenThrough) {
    // A dangling link looks free to an existence check; the decode must still
    // not create the file it points to, nor drop the source.
    const std::string gz = GzipBytes("plain");
    ASSERT_TRUE(os::WriteFile(dir.File(u"a.txt.gz"), gz));
    // The first path is what the link points to and is never created; the second is the link
    // itself.
    ASSERT_TRUE(os::CreateSymbolicLink(dir.File(u"elsewhere"), dir.File(u"a.txt")));
    // The job fails here instead of moving on to a(1).txt: the name is chosen once, before the
    // decode.
    EXPECT_EQ(Decode(NewOperation()), E_FAIL);
    EXPECT_FALSE(os::FileExists(dir.File(u"elsewhere")));
    EXPECT_EQ(Contents(dir.File(u"a.txt.gz")), gz);
    EXPECT_EQ(Record()->name, u"a.txt.gz");
}

TEST_F(GzipDecodeOperationTest, InitNeedsAnExtraWithATask) {
    // Never submitted, so the test owns the operation and deletes it.
    std::unique_ptr<CGzipDecodeOperation> operation(NewOperation());
    EXPECT_EQ(operation->Init(nullptr), E_FAIL);
    extra->owner = nullptr;
    EXPECT_EQ(operation->Init(extra.Get()), E_FAIL);
    // Never initialised, its completion touches nothing.
    Started();
    // Even S_OK changes nothing, as neither Init call kept an extra; the empty log shows that not
    // even the socket-connect data was cleared.
    EXPECT_EQ(operation->OnFinished(S_OK), S_OK);
    EXPECT_EQ(linked.basic->GetStatusValue(), TS_Started);
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace ZkTorvane
