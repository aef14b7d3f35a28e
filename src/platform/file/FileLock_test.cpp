/*
 * Checks that a path has one lock holder at a time and that unsuitable names are refused. The
 * first test sets two locks of its own process and two child processes, one after the other,
 * against the same path. The second runs a table of names that cannot be locked, then looks at the
 * folder again to see that nothing was changed or made.
 */
#include "platform/file/FileLock.h"

#include <gtest/gtest.h>

#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "platform/file/RegularFile.h"
#include "platform/file/SymbolicLink.h"
#include "platform/text/Text.h"
#include "testing/TempDir.h"

namespace os {
namespace {

// A second claim is refused whether it comes from this process or another, and
// the file is free again once its holder unlocks or its process is gone.
TEST(FileLockTest, OneHolderAtATimeInThisProcessOrAnother) {
    zk::testing::TempDir dir;
    const std::u16string path = dir.File(u"TaskDb.lock");
    FileLock first;
    ASSERT_TRUE(first.Lock(path));
    FileLock second;
    EXPECT_FALSE(second.Lock(path));
    EXPECT_EQ(GetLastError(), kErrorLockViolation);
    EXPECT_FALSE(second.IsHeld());

    {
        ChildProcess child;
        ASSERT_TRUE(child.Start([&](ChildProcess::Reporter&) {
            FileLock other;
            // The result comes back as the exit code: 1 if the lock was granted, otherwise the
            // last error, which the parent compares.
            return other.Lock(path) ? 1 : static_cast<int>(GetLastError());
        }));
        int code = -1, signal = -1;
        ASSERT_TRUE(child.Wait(&code, &signal));
        EXPECT_EQ(code, static_cast<int>(kErrorLockViolation)) << "refused in another process";
    }

    first.Unlock();
    EXPECT_FALSE(first.IsHeld());
    {
        // A process that dies holding the claim gives it up.
        ChildProcess child;
        ASSERT_TRUE(child.Start([&](ChildProcess::Reporter& report) -> int {
            FileLock other;
            const int64_t held = other.Lock(path) ? 1 : 0;
            (void)report.Write(&held, sizeof held);
            for (;;) os::Sleep(1000);  // until killed
        }));
        int64_t held = 0;
        // Waits for the child's report, so the next claim is tried only once the child holds the
        // lock; without this, second could get there first.
        ASSERT_EQ(child.Read(&held, sizeof held), sizeof held);
        ASSERT_EQ(held, 1);
        EXPECT_FALSE(second.Lock(path));
        ASSERT_TRUE(child.Kill());
        int code = 0, signal = 0;
        // The last claim must come after the child has ended, because its lock is given up only
        // then.
        ASSERT_TRUE(child.Wait(&code, &signal));
    }
    EXPECT_TRUE(second.Lock(path));
}

TEST(FileLockTest, ALinkAFolderOrAMissingFolderIsRefusedAndLeftAsItIs) {
    zk::testing::TempDir dir;
    ASSERT_TRUE(WriteFile(dir.File(u"target"), "kept"));
    ASSERT_TRUE(CreateSymbolicLink(dir.File(u"target"), dir.File(u"link")));
    ASSERT_TRUE(CreateSymbolicLink(dir.File(u"nowhere"), dir.File(u"dangling")));
    ASSERT_TRUE(CreateDirectory(dir.File(u"folder")));
    // A dangling link is refused like any other link, as the name itself exists; only the missing
    // parent folder gives a different error.
    struct Case {
        const char16_t* name;
        uint32_t error;
    } cases[] = {
        {u"link", kErrorAccessDenied},
        {u"dangling", kErrorAccessDenied},
        {u"folder", kErrorAccessDenied},
        {u"missing/TaskDb.lock", kErrorFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        FileLock lock;
        EXPECT_FALSE(lock.Lock(dir.File(c.name)));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_FALSE(lock.IsHeld());
    }
    EXPECT_EQ(ReadRegularFile(dir.File(u"target"), 100), "kept");
    EXPECT_FALSE(FileExists(dir.File(u"nowhere"))) << "a dangling link makes no file";
}

}  // namespace
}  // namespace os
