// The BitTorrent fixtures themselves: a bare libtorrent leecher finds the seeder
// through the loopback tracker and gets every file, and a corrupt seeder's
// pieces fail their hash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "LoopbackLeecher.h"
#include "LoopbackSeeder.h"
#include "LoopbackTracker.h"

namespace te_test {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder and a tracker of its own. Seeders are locals of the test body, so their
// sessions end before TearDown deletes the files they serve and before the tracker's thread stops.
class LoopbackSwarmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run in parallel out of each other's
        // files.
        m_folder = fs::temp_directory_path() /
                   ("te-swarm-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "leech");
        // A port of 0 means the tracker has no listening socket; the fatal failure here keeps the
        // test body from running.
        ASSERT_NE(m_tracker.Port(), 0);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // A missing file fails too: FileSha256 gives "" for it, which never equals a 64-digit hash.
    void ExpectSameFiles(const GeneratedTorrent& torrent) {
        for (size_t i = 0; i < torrent.files.size(); ++i) {
            SCOPED_TRACE(torrent.files[i]);
            EXPECT_EQ(FileSha256((m_folder / "leech" / torrent.files[i]).string()),
                      torrent.sha256[i]);
        }
    }

    fs::path m_folder;
    LoopbackTracker m_tracker;
};

// With 16384-byte pieces, a.bin ends 17 bytes into the fourth piece, which also holds one.bin and
// the start of c.bin, so one piece must be written across three files.
TEST_F(LoopbackSwarmTest, ALeecherGetsEveryFileThroughTheTracker) {
    // Sizes off the piece boundaries, a one-byte file and a nested path.
    const GeneratedTorrent torrent = MakeGeneratedTorrent(
        m_folder.string(), m_tracker.AnnounceUrl(),
        {{"a.bin", 3 * 16384 + 17}, {"one.bin", 1}, {"sub/dir/c.bin", 100000}});
    LoopbackSeeder seeder(torrent);
    // No polling is needed: the seeder's constructor returns after the tracker's reply, and the
    // tracker records a peer before it replies.
    ASSERT_EQ(m_tracker.PeerCount(torrent.infoHash), 1u);

    const LeechResult result =
        Leech(torrent.torrentPath, (m_folder / "leech").string(), std::chrono::seconds(30));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.hashFailures, 0);
    ExpectSameFiles(torrent);
    EXPECT_GE(seeder.Uploaded(), torrent.totalSize);

    // One session may announce several times, so the set counts distinct ports rather than
    // announces.
    std::set<uint16_t> ports;
    for (const auto& announce : m_tracker.Announces()) {
        EXPECT_EQ(announce.infoHash, torrent.infoHash);
        ports.insert(announce.port);
    }
    EXPECT_EQ(ports.size(), 2u);  // the seeder's and the leecher's
    EXPECT_TRUE(ports.count(seeder.Port()));
}

TEST_F(LoopbackSwarmTest, ALeecherOfTheMagnetGetsTheMetadataFromTheSeeder) {
    const GeneratedTorrent torrent = MakeGeneratedTorrent(
        m_folder.string(), m_tracker.AnnounceUrl(), {{"a.bin", 40000}, {"b/c.bin", 20000}});
    LoopbackSeeder seeder(torrent);
    const LeechResult result = Leech(torrent.torrentPath, (m_folder / "leech").string(),
                                     std::chrono::seconds(30), [&](lt::add_torrent_params& params) {
                                         // Replacing the parameters whole drops the torrent info
                                         // that Leech loaded, so the metadata has to come from a
                                         // peer. The save path and the cleared paused and
                                         // auto-managed flags must be carried over before the
                                         // move.
                                         lt::add_torrent_params magnet =
                                             lt::parse_magnet_uri(torrent.magnet);
                                         magnet.save_path = params.save_path;
                                         magnet.flags = params.flags;
                                         params = std::move(magnet);
                                     });
    ASSERT_TRUE(result.finished);
    ExpectSameFiles(torrent);
}

TEST_F(LoopbackSwarmTest, PiecesOfACorruptSeederFailTheirHashAndComeAgainFromAGoodOne) {
    const GeneratedTorrent torrent =
        MakeGeneratedTorrent(m_folder.string(), m_tracker.AnnounceUrl(), {{"a.bin", 1 << 20}});
    // The good seeder is slow, so the corrupt one sends pieces first.
    LoopbackSeeder good(torrent, {SeedData::kGood, 256 * 1024});
    LoopbackSeeder corrupt(torrent, {SeedData::kCorrupt, 0, "127.0.0.2"});
    ASSERT_EQ(m_tracker.PeerCount(torrent.infoHash), 2u);

    const LeechResult result =
        Leech(torrent.torrentPath, (m_folder / "leech").string(), std::chrono::seconds(60));
    ASSERT_TRUE(result.finished);
    // How many pieces fail depends on timing, so only one is required.
    EXPECT_GE(result.hashFailures, 1);
    EXPECT_GT(corrupt.Uploaded(), 0);
    ExpectSameFiles(torrent);
}

}  // namespace
}  // namespace te_test
