/*
 * Runs PlaceSeedFileCopy on real files in a temporary folder. The small torrents differ in their
 * names alone, and so in their info hashes, which lets a test tell the wanted copy from another
 * torrent. The cases cover paths planted in the way, leftovers and failed copies, and a second
 * thread that watches the destination during replacement.
 */
#include "storage/task/SeedFileCopy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "foundation/crypto/TorrentInfoHash.h"
#include "platform/file/File.h"
#include "platform/file/RegularFile.h"
#include "platform/file/SymbolicLink.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// Builds a minimal bencoded torrent: a tracker and an info dictionary for a 5-byte file with one
// 20-byte piece hash. The name carries its length in front, so "seed" becomes 4:seed. The two
// closing e end the info dictionary and the outer one.
std::string Torrent(const std::string& name) {
    return "d8:announce8:http://a4:infod6:lengthi5e4:name" + std::to_string(name.size()) + ":" +
           name + "12:piece lengthi16e6:pieces20:" + std::string(20, 'h') + "ee";
}

CHashId20 InfoHash(const std::string& torrent) {
    uint8_t hash[CHashId20::kSize] = {};
    EXPECT_TRUE(zk::win32::ReadTorrentInfoHash(torrent, hash));
    return CHashId20(hash, sizeof hash);
}

// The marker keeps an unreadable file, or one over 1 MiB, apart from an empty one.
std::string Read(const std::u16string& path) {
    const std::optional<std::string> bytes = os::ReadRegularFile(path, 1 << 20);
    return bytes ? *bytes : "<none>";
}

// The names in folder that start like a copy being written to destination.
std::vector<std::u16string> PartNames(const std::u16string& folder) {
    std::vector<std::u16string> names;
    // value_or returns the vector by value, so the loop keeps it alive; a reference into the
    // temporary optional would dangle.
    for (const os::DirectoryEntry& e :
         os::ListDirectory(folder).value_or(std::vector<os::DirectoryEntry>{})) {
        // Searching backwards from position 0 can match only at the start of the name. The plain
        // t.torrent.part lacks the suffix's last dot and is not listed.
        if (e.name.rfind(std::u16string(u"t.torrent") + kSeedCopySuffix, 0) == 0)
            names.push_back(e.name);
    }
    return names;
}

const std::string kSeed = Torrent("seed");

// Paths planted where the copy goes neither stop it for good nor make a link
// or a user's file count as the task's copy, and the source is never deleted
// however it is named.
TEST(SeedFileCopyTest, PlantedPathsNeitherStopTheCopyNorPassForIt) {
    struct Case {
        const char* name;
        // Plants paths in the folder; answers the source.
        std::function<std::u16string(const zk::testing::TempDir&)> plant;
    } cases[] = {
        {"a dangling link at the destination",
         [](const zk::testing::TempDir& dir) {
             EXPECT_TRUE(os::CreateSymbolicLink(dir.File(u"gone"), dir.File(u"t.torrent")));
             return dir.File(u"in.torrent");
         }},
        {"a link to a user's whole copy at the destination",
         [](const zk::testing::TempDir& dir) {
             // Following the link would find a torrent with the right hash. Only the check that
             // the destination itself is a regular file gets the link replaced.
             EXPECT_TRUE(os::WriteFile(dir.File(u"user.torrent"), kSeed));
             EXPECT_TRUE(os::CreateSymbolicLink(dir.File(u"user.torrent"), dir.File(u"t.torrent")));
             return dir.File(u"in.torrent");
         }},
        {"a folder at the part's plain name",
         [](const zk::testing::TempDir& dir) {
             // Parts are named with a further dot and six random characters, so this folder does
             // not clash with them.
             EXPECT_TRUE(os::CreateDirectory(dir.File(u"t.torrent.part")));
             return dir.File(u"in.torrent");
         }},
        {"the source at the part's plain name",
         [](const zk::testing::TempDir& dir) { return dir.File(u"t.torrent.part"); }},
        {"the source named like a leftover part",
         [](const zk::testing::TempDir& dir) { return dir.File(u"t.torrent.part.Ab12Cd"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zk::testing::TempDir dir;
        const std::u16string source = c.plant(dir);
        // Written only now because plant merely names the source.
        ASSERT_TRUE(os::WriteFile(source, kSeed));
        const std::u16string destination = dir.File(u"t.torrent");
        EXPECT_TRUE(PlaceSeedFileCopy(source, destination, InfoHash(kSeed)));
        EXPECT_TRUE(os::IsRegularFile(destination));
        EXPECT_EQ(Read(destination), kSeed);
        EXPECT_EQ(Read(source), kSeed);
        if (os::FileExists(dir.File(u"user.torrent"))) {
            EXPECT_EQ(Read(dir.File(u"user.torrent")), kSeed);
        }
        // Only the last case has a name to list: t.torrent.part.Ab12Cd has the six characters of a
        // leftover and stays because it is the source itself.
        for (const std::u16string& name : PartNames(dir.path())) EXPECT_EQ(dir.File(name), source);
    }
}

// A part a crash left is deleted by the next copy; a copy that fails leaves
// the destination as it was and no part.
TEST(SeedFileCopyTest, LeftoverPartsGoAndAFailedCopyLeavesTheDestination) {
    zk::testing::TempDir dir;
    const std::u16string destination = dir.File(u"t.torrent");
    // Exactly six characters follow the suffix; with another count the cleanup would pass the file
    // over.
    const std::u16string leftover = destination + kSeedCopySuffix + u"x1Y2z3";
    ASSERT_TRUE(os::WriteFile(leftover, kSeed.substr(0, 9)));
    ASSERT_TRUE(os::WriteFile(dir.File(u"in.torrent"), kSeed));
    EXPECT_TRUE(PlaceSeedFileCopy(dir.File(u"in.torrent"), destination, InfoHash(kSeed)));
    EXPECT_EQ(Read(destination), kSeed);
    EXPECT_TRUE(PartNames(dir.path()).empty());

    const std::string other = Torrent("other");
    // A torrent with another hash forces a new copy, which then fails at the missing source,
    // before the destination is touched.
    ASSERT_TRUE(os::WriteFile(destination, other));
    EXPECT_FALSE(PlaceSeedFileCopy(dir.File(u"missing.torrent"), destination, InfoHash(kSeed)));
    EXPECT_EQ(Read(destination), other);
    ASSERT_TRUE(os::DeleteFile(destination));
    // Here the source is readable, so the part is written and the failure comes when it should
    // replace the folder. That path has to delete the part itself.
    ASSERT_TRUE(os::CreateDirectory(destination));
    EXPECT_FALSE(PlaceSeedFileCopy(dir.File(u"in.torrent"), destination, InfoHash(kSeed)));
    EXPECT_TRUE(os::DirectoryExists(destination));
    EXPECT_TRUE(PartNames(dir.path()).empty());
}

// The copy replaces what was at the destination in one step: a reader looking
// meanwhile always finds a file there.
TEST(SeedFileCopyTest, TheDestinationNeverGoesMissingWhileItIsReplaced) {
    zk::testing::TempDir dir;
    const std::u16string destination = dir.File(u"t.torrent");
    const std::string other = Torrent("other");
    ASSERT_TRUE(os::WriteFile(destination, other));
    ASSERT_TRUE(os::WriteFile(dir.File(u"in.torrent"), kSeed));
    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    std::thread reader([&] {
        while (!done) {
            if (!os::IsRegularFile(destination)) ++missing;
        }
    });
    for (int round = 0; round < 200; ++round) {
        // Puts the other torrent back each round; otherwise the whole copy from the round before
        // would be kept and nothing replaced.
        ASSERT_TRUE(os::WriteFile(destination, other));
        ASSERT_TRUE(PlaceSeedFileCopy(dir.File(u"in.torrent"), destination, InfoHash(kSeed)));
    }
    // Has to precede the join, as the reader loops until it sees the flag.
    done = true;
    reader.join();
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(Read(destination), kSeed);
}

}  // namespace
}  // namespace ZkTorvane
