#include "task/remove/FileDeleteJob.h"

#include <gtest/gtest.h>

#include "platform/File.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

TEST(FileDeleteJobTest, DeletesEveryPathOnItsThread) {
    zk::testing::TempDir dir;
    const std::vector<std::u16string> paths = {dir.File(u"a"), dir.File(u"b"), dir.File(u"none")};
    ASSERT_TRUE(os::WriteFile(paths[0], "x"));
    ASSERT_TRUE(os::WriteFile(paths[1], "x"));
    zk::testing::CommandHost host;
    ASSERT_TRUE(host.Init());
    auto* job = new CFileDeleteJob();
    job->SetFileList(paths);
    ASSERT_EQ(S_OK, host.executor().Submit(job));
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return host.finished().size() == 1; }));
    EXPECT_EQ(S_OK, host.finished()[0].result);
    EXPECT_FALSE(os::FileExists(paths[0]));
    EXPECT_FALSE(os::FileExists(paths[1]));
}

}  // namespace
}  // namespace ZkTorvane
