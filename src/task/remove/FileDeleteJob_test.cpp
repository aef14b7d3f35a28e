/*
 * Runs the delete job through a command host on real temporary folders and then looks at the disk.
 * One helper submits the job and pumps until the host lists it as finished, so the checks after it
 * see the final state.
 */
#include "task/remove/FileDeleteJob.h"

#include <gtest/gtest.h>

#include "foundation/FileDeletion.h"
#include "platform/file/File.h"
#include "platform/file/SymbolicLink.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// An ASSERT that fails in here returns from this helper only; the calling test goes on to its own
// checks.
void RunJob(const std::vector<RemovalTarget>& targets, int mode = zk::win32::kDeleteFile) {
    zk::testing::CommandHost host;
    ASSERT_TRUE(host.Init());
    auto* job = new CFileDeleteJob(mode);
    // The list must be complete before Submit, since the job's thread may start reading it at
    // once.
    job->SetFileList(targets);
    ASSERT_EQ(S_OK, host.executor().Submit(job));
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return host.finished().size() == 1; }));
    EXPECT_EQ(S_OK, host.finished()[0].result);
}

TEST(FileDeleteJobTest, DeletesEveryTargetOnItsThread) {
    zk::testing::TempDir dir;
    ASSERT_TRUE(os::CreateDirectory(dir.File(u"T")));
    ASSERT_TRUE(os::WriteFile(dir.File(u"a"), "x"));
    ASSERT_TRUE(os::WriteFile(dir.File(u"T/b"), "x"));
    // The third target does not exist, and the helper still expects S_OK.
    RunJob({{dir.path(), u"a"}, {dir.path(), u"T/b"}, {dir.path(), u"none"}});
    EXPECT_FALSE(os::FileExists(dir.File(u"a")));
    EXPECT_FALSE(os::FileExists(dir.File(u"T/b")));
}

// The postponed deletion goes by the deletion's mode: only 1 and 3 delete.
TEST(FileDeleteJobTest, DeletesOnlyInAModeThatDeletes) {
    zk::testing::TempDir dir;
    for (int mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        // Written anew each round, because a mode that deletes took the file away in the round
        // before.
        ASSERT_TRUE(os::WriteFile(dir.File(u"a"), "x"));
        RunJob({{dir.path(), u"a"}}, mode);
        EXPECT_EQ(os::FileExists(dir.File(u"a")), !zk::win32::DeletesInMode(mode));
    }
}

TEST(FileDeleteJobTest, AFolderSwappedForALinkSinceTheCollectionKeepsItsTarget) {
    zk::testing::TempDir dir;
    zk::testing::TempDir outside;
    ASSERT_TRUE(os::WriteFile(outside.File(u"b"), "theirs"));
    // Collected as dir/T/b; T is a link to the outside folder by the time the job runs.
    ASSERT_TRUE(os::CreateSymbolicLink(outside.path(), dir.File(u"T")));
    // The refused delete does not show in the job's result, which the helper expects to be S_OK;
    // only the surviving file tells.
    RunJob({{dir.path(), u"T/b"}});
    EXPECT_TRUE(os::FileExists(outside.File(u"b")));
}

}  // namespace
}  // namespace ZkTorvane
