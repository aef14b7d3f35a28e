/*
 * Drives the operator through a whole kernel and real files on disk. Run starts a batch with a
 * CRecordingCallback and pumps messages until Complete, so the hooks given to it answer failures
 * or stop the batch from inside a callback, on the test's own thread. The checks then look at
 * three sides: what the callback recorded, what the operator's getters tell, and what is left on
 * disk, where counting directory entries also catches stray files. The last test starts its batch
 * by hand, since its end comes from the kernel's shut-down.
 */
#include "kernel/batch/BatchFileAsyncOperator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/KernelResults.h"
#include "kernel/torvane/WholeKernelTestSupport.h"
#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "platform/file/FileReader.h"
#include "platform/file/SymbolicLink.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

// One read of at most 1024 bytes, enough for the short texts here; larger files are checked by
// size. A file that cannot be opened gives a marker text, which sets it apart from an empty file
// or a failed read, both of which give an empty string.
std::string ReadAll(const std::u16string& path) {
    os::FileReader reader;
    if (!reader.Open(path)) return "<missing>";
    std::string bytes(1024, '\0');
    const int64_t n = reader.Read(bytes.data(), bytes.size());
    bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return bytes;
}

// Records what the operator tells; each hook may answer the operator.
class CRecordingCallback : public IBatchFileAsyncOperatorCallback {
public:
    using Interfaces = os::InterfaceMap<IBatchFileAsyncOperatorCallback>;
    HRESULT Changed(os::IUnknown*, uint32_t cookie) override {
        // Each test that passes this callback starts its batch with cookie 7, which must come back
        // unchanged.
        EXPECT_EQ(cookie, 7u);
        ++changed;
        if (onChanged) onChanged();
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT hr, uint32_t cookie) override {
        EXPECT_EQ(cookie, 7u);
        ++completed;
        result = hr;
        return S_OK;
    }
    HRESULT ErrorOccured(os::IUnknown*, uint32_t cookie) override {
        EXPECT_EQ(cookie, 7u);
        ++errors;
        if (onError) onError();
        return S_OK;
    }
    int changed = 0;
    int completed = 0;
    int errors = 0;
    // Not a result any test expects, so a batch that never completes cannot look like a success.
    HRESULT result = E_UNEXPECTED;
    std::function<void()> onChanged;
    std::function<void()> onError;
};

class BatchFileAsyncOperatorTest : public testing::WholeKernelTest {
protected:
    os::ComPtr<IBatchFileAsyncOperator> NewOperator(uint32_t kind) {
        os::ComPtr<IBatchFileAsyncOperator> op;
        EXPECT_EQ(m_kernel->CreateBatchFileAsyncOperator(kind, op.Put()), S_OK);
        return op;
    }
    std::u16string Path(const std::u16string& name) const { return m_dir.File(name); }
    void Write(const std::u16string& name, const std::string& bytes) {
        ASSERT_TRUE(os::WriteFile(Path(name), bytes));
    }
    // Runs the batch to its end; the callback's record.
    os::ComPtr<CRecordingCallback> Run(
        IBatchFileAsyncOperator* op, std::function<void(IBatchFileAsyncOperator*)> onError = {},
        std::function<void(IBatchFileAsyncOperator*)> onChanged = {}) {
        auto callback = os::ComObject<CRecordingCallback>::Create();
        // op is captured as a plain pointer, which is enough because the caller holds the operator
        // for the whole pump below.
        if (onError) callback->onError = [op, onError] { onError(op); };
        if (onChanged) callback->onChanged = [op, onChanged] { onChanged(op); };
        EXPECT_EQ(op->DoOperationAsync(callback.Get(), 7), S_OK);
        // The callbacks come out of this thread's message loop, so nothing would be heard without
        // pumping it.
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return callback->completed > 0; }, 60000));
        return callback;
    }
    // The last error as GetErrorInfo tells it: code and destination.
    static std::pair<uint32_t, std::u16string> ErrorOf(IBatchFileAsyncOperator* op) {
        uint32_t error = 0;
        // Both strings start null because GetErrorInfo refuses outputs that already hold
        // something; with error 0 they stay null and the name comes out empty.
        os::BSTR source = nullptr;
        os::BSTR destination = nullptr;
        uint64_t tag = 0;
        EXPECT_EQ(op->GetErrorInfo(&error, &source, &destination, &tag), S_OK);
        std::u16string named = destination ? std::u16string(os::TextView(destination)) : u"";
        os::SysFreeString(source);
        os::SysFreeString(destination);
        return {error, named};
    }
};

// Copies land whole under their names, a missing destination folder is made,
// the sizes add up and no file of the copy's own is left beside them.
TEST_F(BatchFileAsyncOperatorTest, CopiesEachFileIntoPlace) {
    Write(u"a", "alpha");
    // 3u << 20 is 3145728 bytes, far beyond what ReadAll returns, so this copy is checked by its
    // size.
    Write(u"b", std::string(3u << 20, 'b'));
    auto op = NewOperator(kBatchFileCopy);
    ASSERT_EQ(op->AddFile(Path(u"a").c_str(), Path(u"out/a").c_str(), 1), S_OK);
    ASSERT_EQ(op->AddFile(Path(u"b").c_str(), Path(u"out/deep/b").c_str(), 2), S_OK);
    // A name near the length limit leaves the copy's own file no less room.
    const std::u16string longName = u"out/" + std::u16string(250, u'n');
    ASSERT_EQ(op->AddFile(Path(u"a").c_str(), Path(longName).c_str(), 3), S_OK);
    auto callback = Run(op.Get());
    EXPECT_EQ(callback->result, S_OK);
    EXPECT_EQ(callback->errors, 0);
    EXPECT_GE(callback->changed, 2);
    EXPECT_EQ(ReadAll(Path(u"out/a")), "alpha");
    EXPECT_EQ(os::GetFileSize(Path(u"out/deep/b")), 3u << 20);
    EXPECT_EQ(ReadAll(Path(longName)), "alpha");
    // The three entries are a, deep and the long name; a leftover temporary file would make a
    // fourth.
    EXPECT_EQ(os::ListDirectory(Path(u"out"))->size(), 3u);
    EXPECT_EQ(os::ListDirectory(Path(u"out/deep"))->size(), 1u);
    uint64_t total = 0;
    uint64_t done = 0;
    EXPECT_EQ(op->GetTotalFileSize(&total), S_OK);
    EXPECT_EQ(op->GetCompleteFileSize(&done), S_OK);
    // alpha is copied twice, 5 + 5 = 10 bytes, beside the 3 MiB of b.
    EXPECT_EQ(total, 10u + (3u << 20));
    EXPECT_EQ(done, total);
    uint32_t status = 0;
    EXPECT_EQ(op->GetFileStatus(nullptr, nullptr, UINT64_MAX, &status), S_OK);
    EXPECT_EQ(status, kBatchFileDone);
    EXPECT_EQ(ErrorOf(op.Get()), (std::pair<uint32_t, std::u16string>{0, u""}));
}

// The list before the start: one item per destination, one batch per operator,
// mixed statuses, and only the two kinds.
TEST_F(BatchFileAsyncOperatorTest, KeepsOneItemPerDestinationAndRunsOneBatch) {
    os::ComPtr<IBatchFileAsyncOperator> refused;
    EXPECT_EQ(m_kernel->CreateBatchFileAsyncOperator(2, refused.Put()), E_INVALIDARG);
    EXPECT_FALSE(refused);

    Write(u"a", "alpha");
    auto op = NewOperator(kBatchFileCopy);
    ASSERT_EQ(op->AddFile(u"/nowhere/x", Path(u"to").c_str(), 1), S_OK);
    // This call takes over the item: its source becomes a and its tag 5. Had the missing x stayed,
    // the batch would fail on it and wait for an answer that no hook here gives.
    EXPECT_EQ(op->AddFile(Path(u"a").c_str(), Path(u"to").c_str(), 5), S_FALSE);
    EXPECT_EQ(op->RemoveFile(u"/nowhere/x", Path(u"to").c_str()), S_FALSE);
    EXPECT_EQ(op->AddFile(nullptr, Path(u"to").c_str(), 1), E_INVALIDARG);
    auto callback = Run(op.Get());
    EXPECT_EQ(callback->result, S_OK);
    EXPECT_EQ(ReadAll(Path(u"to")), "alpha");
    uint32_t status = 0;
    EXPECT_EQ(op->GetFileStatus(nullptr, nullptr, 5, &status), S_OK);
    EXPECT_EQ(status, kBatchFileDone);
    EXPECT_EQ(op->GetFileStatus(nullptr, nullptr, 1, &status), E_FAIL);
    // Ending the batch does not bring the operator back to idle: the list stays closed and a
    // second start is refused.
    EXPECT_EQ(op->AddFile(Path(u"a").c_str(), Path(u"again").c_str(), 1), E_FAIL);
    EXPECT_EQ(op->DoOperationAsync(nullptr, 0), E_FAIL);

    auto empty = NewOperator(kBatchFileMove);
    EXPECT_EQ(empty->DoOperationAsync(nullptr, 0), S_FALSE);
    EXPECT_EQ(empty->AddFile(Path(u"a").c_str(), Path(u"b").c_str(), 1), E_FAIL);
}

// A destination that exists, as a file or a link, fails its item: the
// controller hears ErrorOccured and its answer decides. Whatever it answers,
// the file (and a link's target) that was there is left as it was.
TEST_F(BatchFileAsyncOperatorTest, AnExistingDestinationWaitsForTheControllersAnswer) {
    // Each row gives the answer to the failure and the state it must leave. The status column is
    // the merge of two items: after a skip the second is done and the first is not, which gives
    // kBatchFileInProgress; after a stop both are waiting, which gives kBatchFileWaiting, so the
    // failed item has gone back to that status and the second was never copied.
    struct Case {
        const char* name;
        bool link;
        uint32_t control;
        HRESULT result;
        const char* destination;  // afterwards
        bool secondCopied;
        uint32_t status;  // of both items together
    } cases[] = {
        {"skip", false, kBatchFileSkip, S_OK, "user's", true, kBatchFileInProgress},
        {"skip 3", false, kBatchFileSkipToo, S_OK, "user's", true, kBatchFileInProgress},
        {"link skipped", true, kBatchFileSkip, S_OK, "user's", true, kBatchFileInProgress},
        {"retry after the name came free", false, 2, S_OK, "new", true, kBatchFileDone},
        {"stop", false, kBatchFileStop, kBatchFileOperationStopped, "user's", false,
         kBatchFileWaiting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zk::testing::TempDir dir;
        const std::u16string destination = dir.File(u"taken");
        ASSERT_TRUE(os::WriteFile(dir.File(u"new"), "new"));
        ASSERT_TRUE(os::WriteFile(dir.File(u"user"), "user's"));
        if (c.link) {
            ASSERT_TRUE(os::CreateSymbolicLink(dir.File(u"user"), destination));
        } else {
            ASSERT_TRUE(os::WriteFile(destination, "user's"));
        }
        auto op = NewOperator(kBatchFileCopy);
        ASSERT_EQ(op->AddFile(dir.File(u"new").c_str(), destination.c_str(), 1), S_OK);
        ASSERT_EQ(op->AddFile(dir.File(u"new").c_str(), dir.File(u"second").c_str(), 2), S_OK);
        auto callback = Run(op.Get(), [&](IBatchFileAsyncOperator* o) {
            EXPECT_EQ(ErrorOf(o),
                      (std::pair<uint32_t, std::u16string>{os::kErrorFileExists, destination}));
            // 2 is neither skip (0 and 3) nor stop (1), so it retries. The name is freed first, or
            // the retry would fail again and errors would pass 1.
            if (c.control == 2) {
                ASSERT_TRUE(os::DeleteFile(destination));
            }
            (void)(c.control == kBatchFileStop ? o->Stop() : o->SetControl(c.control));
        });
        EXPECT_EQ(callback->result, c.result);
        EXPECT_EQ(callback->errors, 1);
        // Reading follows the link, so the target's text shows through it; the next check tells
        // whether the link itself is still there instead of a file with the same text.
        EXPECT_EQ(ReadAll(destination), c.destination);
        EXPECT_EQ(os::IsSymbolicLink(destination), c.link);
        EXPECT_EQ(ReadAll(dir.File(u"user")), "user's");
        EXPECT_EQ(os::FileExists(dir.File(u"second")), c.secondCopied);
        uint32_t status = 0;
        EXPECT_EQ(op->GetFileStatus(nullptr, nullptr, UINT64_MAX, &status), S_OK);
        EXPECT_EQ(status, c.status);
    }
}

// Bad paths fail their item with the file system's error and touch nothing.
TEST_F(BatchFileAsyncOperatorTest, BadPathsFailTheirItemAndTouchNothing) {
    // The expected code depends on the operation as well as the paths: a file put onto itself
    // gives kErrorFileExists when copied and kErrorAlreadyExists when moved.
    struct Case {
        const char* name;
        uint32_t kind;
        const char16_t* source;
        const char16_t* destination;
        uint32_t error;
    } cases[] = {
        {"copy of a missing source", kBatchFileCopy, u"missing", u"to", os::kErrorFileNotFound},
        {"move of a missing source", kBatchFileMove, u"missing", u"to", os::kErrorFileNotFound},
        {"copy onto itself", kBatchFileCopy, u"file", u"file", os::kErrorFileExists},
        {"move onto itself", kBatchFileMove, u"file", u"file", os::kErrorAlreadyExists},
        {"folder under a file", kBatchFileCopy, u"file", u"file/to", os::kErrorAlreadyExists},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zk::testing::TempDir dir;
        ASSERT_TRUE(os::WriteFile(dir.File(u"file"), "kept"));
        auto op = NewOperator(c.kind);
        ASSERT_EQ(op->AddFile(dir.File(c.source).c_str(), dir.File(c.destination).c_str(), 1),
                  S_OK);
        // Stays 0 if ErrorOccured never comes, which then fails the comparison with the row's
        // code.
        uint32_t error = 0;
        auto callback = Run(op.Get(), [&](IBatchFileAsyncOperator* o) {
            error = ErrorOf(o).first;
            (void)o->SetControl(kBatchFileSkip);
        });
        EXPECT_EQ(callback->result, S_OK);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ReadAll(dir.File(u"file")), "kept");
        // Only file itself may be left: no folder, no destination, no temporary file.
        EXPECT_EQ(os::ListDirectory(dir.path())->size(), 1u);
    }
}

// Stop while a long copy runs cancels it: the batch ends stopped, no partial
// file is left under the destination's name or beside it.
TEST_F(BatchFileAsyncOperatorTest, StopInALongCopyLeavesNoPartialFile) {
    // 256u << 20 is 268435456 bytes, large so that a Changed can arrive with much of the copy
    // still to do.
    Write(u"big", std::string(256u << 20, 'z'));
    auto op = NewOperator(kBatchFileCopy);
    ASSERT_EQ(op->AddFile(Path(u"big").c_str(), Path(u"out/big").c_str(), 1), S_OK);
    uint64_t done = 0;
    uint64_t total = 0;
    uint32_t status = 0;
    // The hook runs at each Changed, so the three values hold the last reading. A byte count above
    // 0 and below the full size shows that the stop fell inside the file.
    auto callback = Run(op.Get(), {}, [&](IBatchFileAsyncOperator* o) {
        // Read while the job writes them.
        EXPECT_EQ(o->GetCompleteFileSize(&done), S_OK);
        EXPECT_EQ(o->GetTotalFileSize(&total), S_OK);
        EXPECT_EQ(o->GetFileStatus(nullptr, nullptr, UINT64_MAX, &status), S_OK);
        EXPECT_EQ(o->Stop(), S_OK);
    });
    EXPECT_GT(done, 0u);
    EXPECT_LT(done, 256u << 20);
    EXPECT_EQ(total, 256u << 20);
    EXPECT_EQ(status, kBatchFileInProgress);
    EXPECT_EQ(callback->result, kBatchFileOperationStopped);
    EXPECT_EQ(callback->errors, 0);
    // The destination folder was made for the copy and remains, so it can be listed and must be
    // empty.
    EXPECT_TRUE(os::ListDirectory(Path(u"out"))->empty());
    EXPECT_EQ(os::GetFileSize(Path(u"big")), 256u << 20);
}

// A move renames; from another file system it copies and then deletes the source.
TEST_F(BatchFileAsyncOperatorTest, MovesByRenameAndAcrossFileSystems) {
    Write(u"a", "alpha");
    auto op = NewOperator(kBatchFileMove);
    ASSERT_EQ(op->AddFile(Path(u"a").c_str(), Path(u"out/a").c_str(), 1), S_OK);
    // /dev/shm is a file system of its own where it exists.
    std::u16string other;
    if (os::DirectoryExists(u"/dev/shm")) {
        // Borrows the last part of the temporary folder's path as a name in the shared folder:
        // /tmp/abc would give /dev/shm/abc.
        other = u"/dev/shm/" + m_dir.path().substr(m_dir.path().rfind(u'/') + 1);
        ASSERT_TRUE(os::WriteFile(other, "beta"));
        ASSERT_EQ(op->AddFile(other.c_str(), Path(u"out/b").c_str(), 2), S_OK);
    }
    auto callback = Run(op.Get());
    EXPECT_EQ(callback->result, S_OK);
    EXPECT_FALSE(os::FileExists(Path(u"a")));
    EXPECT_EQ(ReadAll(Path(u"out/a")), "alpha");
    if (!other.empty()) {
        EXPECT_FALSE(os::FileExists(other));
        EXPECT_EQ(ReadAll(Path(u"out/b")), "beta");
        EXPECT_EQ(os::ListDirectory(Path(u"out"))->size(), 2u);
    }
}

// A job waiting for the controller after a failed file does not hold up the
// kernel's shut-down: Uninitialize returns, and the caller hears the stop.
TEST_F(BatchFileAsyncOperatorTest, UninitializeWhileAJobWaitsReturns) {
    Write(u"a", "alpha");
    Write(u"taken", "user's");
    auto op = NewOperator(kBatchFileCopy);
    ASSERT_EQ(op->AddFile(Path(u"a").c_str(), Path(u"taken").c_str(), 1), S_OK);
    auto callback = os::ComObject<CRecordingCallback>::Create();
    // Started without Run, which would pump for a Complete that cannot come: no hook answers the
    // failure.
    ASSERT_EQ(op->DoOperationAsync(callback.Get(), 7), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return callback->errors == 1; }));
    EXPECT_EQ(m_kernel->Uninitialize(), S_OK);
    // Checked with no pumping in between, so Complete must have been delivered before Uninitialize
    // returned.
    EXPECT_EQ(callback->completed, 1);
    EXPECT_EQ(callback->result, kBatchFileOperationStopped);
    EXPECT_EQ(ReadAll(Path(u"taken")), "user's");
    m_kernel = nullptr;
}

}  // namespace
}  // namespace ZkTorvane
