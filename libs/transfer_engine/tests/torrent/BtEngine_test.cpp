// BitTorrent tasks on the engine's real session through the engine's own
// functions, against peers of the test's own on 127.0.0.1 (TorrentPeers.h).
// This binary never calls a te_ctl_* function: one would put the process on
// the stand-in.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "../../src/BtSession.h"
#include "../bt/LoopbackSeeder.h"
#include "../bt/LoopbackTracker.h"
#include "TorrentPeers.h"
#include "transfer_engine.h"

extern char** environ;

namespace te_test {
namespace {

// The port the engine's session listens on, set once for the process.
uint16_t EnginePort() {
    static const uint16_t port = [] {
        const char* given = std::getenv("TE_TEST_PORT");
        const uint16_t chosen = given ? uint16_t(std::atoi(given)) : FreePort();
        EXPECT_EQ(set_listen_port(chosen, 0), TE_OK);
        return chosen;
    }();
    return port;
}

class BtEngineTest : public RealEngineTest {
protected:
    BtEngineTest() : RealEngineTest("te-bt") {}
    void SetUp() override {
        RealEngineTest::SetUp();
        if (HasFatalFailure()) return;
        (void)EnginePort();
        m_data = m_folder / "data" / "";
    }

    using Creator = te_result (*)(const te_char*, uint32_t, const te_char*, uint32_t, uint32_t,
                                  const uint32_t*, uint32_t, const te_tracker_record*, te_task_id*);
    // A task of the torrent's files selected, saved in data.
    te_task_id Create(const fs::path& torrent, std::vector<uint32_t> selected,
                      Creator creator = create_new_bt_task_u) {
        const std::u16string seed = Wide(torrent.string()), data = Wide(m_data.string());
        te_task_id task = TE_NO_ENGINE_TASK;
        EXPECT_EQ(creator(seed.data(), uint32_t(seed.size()), data.data(), uint32_t(data.size()),
                          uint32_t(selected.size()), selected.data(), 0, nullptr, &task),
                  TE_OK);
        if (task != TE_NO_ENGINE_TASK) m_tasks.push_back(task);
        return task;
    }
    te_task_id Create(const TestTorrent& torrent, std::vector<uint32_t> selected,
                      Creator creator = create_new_bt_task_u) {
        return Create(torrent.torrent, std::move(selected), creator);
    }

    struct Info {
        int32_t state = 0;
        uint64_t received = 0;
        uint64_t sent = 0;
        uint32_t seeds = 0;
    };
    static Info Query(te_task_id task) {
        te_bt_task_info* record = nullptr;
        Info info;
        EXPECT_EQ(query_bt_task_info_set(task, nullptr, &record), TE_OK);
        if (!record) return info;
        info = {record->state, record->received, record->sent, record->connected_seeds};
        EXPECT_EQ(release_bt_task_result_info_set(record), TE_OK);
        return info;
    }
    // Queries the task, as the kernel's refresh does, until done says so;
    // the peer (when given) is asked to connect to the engine now and then,
    // as a tracker would keep telling them of each other.
    static Info WaitFor(te_task_id task, const std::function<bool(const Info&)>& done,
                        TestPeer* peer = nullptr) {
        Info info = Query(task);
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0;
             !done(info) && std::chrono::steady_clock::now() - start < std::chrono::seconds(60);
             ++round) {
            if (peer && round % 25 == 0) peer->ConnectTo(EnginePort());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            info = Query(task);
        }
        return info;
    }
    static Info WaitForEnd(te_task_id task, TestPeer* peer = nullptr) {
        return WaitFor(
            task,
            [](const Info& info) {
                return info.state == TE_TASK_STATE_COMPLETE || info.state == TE_TASK_STATE_FAILED;
            },
            peer);
    }

    // The files of a torrent in several folders, the second one large.
    TestTorrent ThreeFiles(std::vector<std::string> trackers = {}) {
        return TestTorrent(m_folder, "set",
                           {{"a.bin", Generated(100 * 1024 + 3, 1)},
                            {"sub/b.bin", Generated(300 * 1024, 2)},
                            {"sub/deeper/c.bin", Generated(50 * 1024 + 11, 3)}},
                           std::move(trackers));
    }

    fs::path m_data;
};

// The selected files arrive whole under their names in the data folder; the
// one not selected is never written; nothing of the download is left.
TEST_F(BtEngineTest, DownloadsTheSelectedFilesOnly) {
    const TestTorrent torrent = ThreeFiles();
    TestPeer seeder(torrent);
    const te_task_id task = Create(torrent, {0, 2});
    ASSERT_EQ(start_task(task), TE_OK);
    const Info info = WaitForEnd(task, &seeder);
    ASSERT_EQ(info.state, TE_TASK_STATE_COMPLETE);
    EXPECT_EQ(info.received, torrent.files[0].bytes.size() + torrent.files[2].bytes.size());
    EXPECT_TRUE(ReadAll(m_data / "a.bin") == torrent.files[0].bytes);
    EXPECT_TRUE(ReadAll(m_data / "sub/deeper/c.bin") == torrent.files[2].bytes);
    EXPECT_FALSE(fs::exists(m_data / "sub/b.bin"));
    EXPECT_FALSE(fs::exists(m_data / "sub/b.bin.bt.vd"));
    EXPECT_FALSE(fs::exists(m_data / "a.bin.bt.vd"));
    EXPECT_FALSE(fs::exists(m_folder / "set.bt.dat"));
    uint64_t size = 0, received = 0;
    uint32_t state = 0;
    ASSERT_EQ(query_bt_file_info(task, 2, &size, &received, &state), TE_OK);
    EXPECT_EQ(received, size);
    EXPECT_EQ(state, 2u);
}

// The tracker the torrent names tells the task of its seeder.
TEST_F(BtEngineTest, FindsItsSeederThroughTheTracker) {
    LoopbackTracker tracker;
    const GeneratedTorrent torrent = MakeGeneratedTorrent(
        (m_folder / "swarm").string(), tracker.AnnounceUrl(),
        {{"one.bin", 200 * 1024 + 1}, {"sub/two.bin", 70 * 1024}}, 16 * 1024, "set");
    LoopbackSeeder seeder(torrent);
    const te_task_id task = Create(torrent.torrentPath, {0, 1});
    ASSERT_EQ(start_task(task), TE_OK);
    ASSERT_EQ(WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
    EXPECT_EQ(FileSha256((m_data / "one.bin").string()), torrent.sha256[0]);
    EXPECT_EQ(FileSha256((m_data / "sub/two.bin").string()), torrent.sha256[1]);
    const std::vector<LoopbackTracker::Announce> announces = tracker.Announces();
    EXPECT_TRUE(std::any_of(announces.begin(), announces.end(), [](const auto& announce) {
        return announce.port == EnginePort();
    })) << "the task never announced itself";
}

// A whole file never takes a name that a file of the user's holds: the task
// fails instead, the user's file as it was.
TEST_F(BtEngineTest, AFinishedFileNeverReplacesOneOfTheSameName) {
    const TestTorrent torrent = ThreeFiles();
    TestPeer seeder(torrent);
    const te_task_id task = Create(torrent, {0});
    WriteAll(m_data / "a.bin", "the user's");
    ASSERT_EQ(start_task(task), TE_OK);
    EXPECT_EQ(WaitForEnd(task, &seeder).state, TE_TASK_STATE_FAILED);
    EXPECT_EQ(FailureCode(task), TE_FAILURE_PATH_TAKEN);
    EXPECT_EQ(ReadAll(m_data / "a.bin"), "the user's");
}

// The names come from our own reading of the torrent: a path that climbs out
// of the folder lands inside it.
TEST_F(BtEngineTest, EveryFileLandsInsideTheDataFolder) {
    // A torrent made by hand: libtorrent's maker would not write "..".
    const std::string body = Generated(20000, 9);
    WriteAll(m_folder / "source" / "evil.bin", body);
    lt::file_storage storage;
    storage.add_file("evil.bin", int64_t(body.size()));
    lt::create_torrent maker(storage, 16 * 1024, lt::create_torrent::v1_only);
    lt::set_piece_hashes(maker, (m_folder / "source").string());
    lt::entry entry = maker.generate();
    lt::entry::dictionary_type& info = entry["info"].dict();
    info.erase("length");
    lt::entry::list_type path{lt::entry(".."), lt::entry(".."), lt::entry("evil.bin")};
    lt::entry file;
    file["length"] = int64_t(body.size());
    file["path"] = path;
    info["files"] = lt::entry::list_type{file};
    info["name"] = "root";
    std::string bytes;
    lt::bencode(std::back_inserter(bytes), entry);
    const TestTorrent torrent(m_folder / "evil.torrent", bytes, m_folder / "seeder");
    // The seeder reads the data where its own session puts the file.
    WriteAll(torrent.info->files().file_path(lt::file_index_t(0), torrent.source.string()), body);
    TestPeer seeder(torrent);
    const te_task_id task = Create(torrent, {0});
    ASSERT_EQ(start_task(task), TE_OK);
    ASSERT_EQ(WaitForEnd(task, &seeder).state, TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(ReadAll(m_data / "evil.bin") == body);
    EXPECT_FALSE(fs::exists(m_data / "root")) << "a folder of the torrent's own name was made";
    EXPECT_FALSE(fs::exists(m_folder / "evil.bin"));
    EXPECT_FALSE(fs::exists(m_folder.parent_path() / "evil.bin"));
}

// Wrong bytes from a peer fail their piece's hash and are fetched again from
// a good peer: the file ends as the torrent says.
TEST_F(BtEngineTest, APieceThatFailsItsHashIsFetchedAgain) {
    const TestTorrent torrent = ThreeFiles();
    const te_task_id task = Create(torrent, {0, 1, 2});
    ASSERT_EQ(start_task(task), TE_OK);
    {
        CorruptPeer corrupt(torrent, EnginePort(), size_t(torrent.pieceSize) * 3);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!corrupt.Done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(corrupt.Sent(), size_t(torrent.pieceSize)) << "no whole piece was sent";
        EXPECT_EQ(Query(task).received, 0u) << "a wrong piece counted as received";
    }
    TestPeer seeder(torrent);
    ASSERT_EQ(WaitForEnd(task, &seeder).state, TE_TASK_STATE_COMPLETE);
    for (const TestTorrent::File& file : torrent.files)
        EXPECT_TRUE(ReadAll(m_data / file.path) == file.bytes) << file.path;
}

// A magnet task's metadata comes from its peer and is written as the torrent
// under the task's name in its folder.
TEST_F(BtEngineTest, AMagnetsTorrentComesFromItsPeer) {
    const TestTorrent torrent = ThreeFiles();
    TestPeer seeder(torrent);
    const std::string tracker = "http://127.0.0.1:1/announce";
    const std::u16string url = Wide(torrent.Magnet() + "&tr=http%3A%2F%2F127.0.0.1%3A1%2Fannounce"),
                         folder = Wide(m_folder.string()), name = u"fetched.torrent";
    te_task_id task = TE_NO_ENGINE_TASK;
    ASSERT_EQ(
        create_magnet_task_u(url.data(), uint32_t(url.size()), folder.data(),
                             uint32_t(folder.size()), name.data(), uint32_t(name.size()), &task),
        TE_OK);
    m_tasks.push_back(task);
    ASSERT_EQ(start_task(task), TE_OK);
    ASSERT_EQ(WaitForEnd(task, &seeder).state, TE_TASK_STATE_COMPLETE);
    int32_t status = 0;
    ASSERT_EQ(get_magnet_task_status(task, &status), TE_OK);
    EXPECT_EQ(status, 2);
    const std::string written = ReadAll(m_folder / "fetched.torrent");
    lt::error_code error;
    const lt::torrent_info fetched(written.data(), int(written.size()), error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(fetched.info_hashes(), torrent.info->info_hashes());
    ASSERT_EQ(fetched.trackers().size(), 1u);
    EXPECT_EQ(fetched.trackers()[0].url, tracker);
    EXPECT_FALSE(fs::exists(m_folder / "set")) << "a magnet task fetched data";
}

// A complete download seeds what it fetched to the next peer until the
// kernel deletes it at the end of its seeding period.
TEST_F(BtEngineTest, ACompleteDownloadSeedsUntilDeleted) {
    const TestTorrent torrent = ThreeFiles();
    const te_task_id task = Create(torrent, {0, 1, 2});
    ASSERT_EQ(start_task(task), TE_OK);
    {
        TestPeer seeder(torrent);
        ASSERT_EQ(WaitForEnd(task, &seeder).state, TE_TASK_STATE_COMPLETE);
    }
    const fs::path leeched = m_folder / "leecher";
    TestPeer leecher(torrent, 0, &leeched);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; !leecher.Status().is_seeding && std::chrono::steady_clock::now() < deadline;
         ++round) {
        if (round % 25 == 0) leecher.ConnectTo(EnginePort());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(leecher.Status().is_seeding) << "the complete task did not seed";
    for (const TestTorrent::File& file : torrent.files)
        EXPECT_TRUE(ReadAll(leeched / "set" / file.path) == file.bytes) << file.path;
    EXPECT_EQ(Query(task).state, TE_TASK_STATE_COMPLETE);
    EXPECT_EQ(delete_task(task), TE_OK);
}

// A seeding task of whole files sends them to a peer until it is stopped.
TEST_F(BtEngineTest, SeedsWholeFilesUntilStopped) {
    const TestTorrent torrent = ThreeFiles();
    for (const TestTorrent::File& file : torrent.files) WriteAll(m_data / file.path, file.bytes);
    const te_task_id task = Create(torrent, {0, 1, 2}, create_upload_bt_task_u);
    ASSERT_EQ(start_task(task), TE_OK);
    const fs::path leeched = m_folder / "leecher";
    TestPeer leecher(torrent, 0, &leeched);
    leecher.ConnectTo(EnginePort());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!leecher.Status().is_seeding && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(leecher.Status().is_seeding);
    for (const TestTorrent::File& file : torrent.files)
        EXPECT_TRUE(ReadAll(leeched / "set" / file.path) == file.bytes) << file.path;
    EXPECT_GE(WaitFor(task, [](const Info& info) { return info.sent > 0; }).sent,
              torrent.info->total_size());
    ASSERT_EQ(stop_task(task), TE_OK);
    EXPECT_EQ(Query(task).state, TE_TASK_STATE_STOPPED);
}

// A file the disk has no room for fails the task with the full disk's code.
TEST_F(BtEngineTest, AFullDiskFailsTheTask) {
    const fs::path small = m_folder / "small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small.string()};
    m_data = small / "data" / "";
    const TestTorrent torrent = ThreeFiles();
    TestPeer seeder(torrent);
    const te_task_id task = Create(torrent, {0, 1, 2});
    ASSERT_EQ(start_task(task), TE_OK);
    EXPECT_EQ(WaitForEnd(task, &seeder).state, TE_TASK_STATE_FAILED);
    EXPECT_EQ(FailureCode(task), TE_FAILURE_DISK_FULL);
}

// A stopped download keeps its resume data beside the torrent; started again
// it fetches only what it lacked.
TEST_F(BtEngineTest, AStopKeepsWhatWasFetched) {
    const TestTorrent torrent = ThreeFiles();
    const uint64_t total = uint64_t(torrent.info->total_size());
    TestPeer seeder(torrent, 150 * 1024);
    const te_task_id task = Create(torrent, {0, 1, 2});
    ASSERT_EQ(start_task(task), TE_OK);
    const Info part = WaitFor(
        task, [](const Info& info) { return info.received >= 100 * 1024; }, &seeder);
    ASSERT_LT(part.received, total) << "the download ended before it was stopped";
    ASSERT_EQ(stop_task(task), TE_OK);
    EXPECT_TRUE(fs::exists(m_folder / "set.bt.cfg"));
    ASSERT_EQ(start_task(task), TE_OK);
    ASSERT_EQ(WaitForEnd(task, &seeder).state, TE_TASK_STATE_COMPLETE);
    for (const TestTorrent::File& file : torrent.files)
        EXPECT_TRUE(ReadAll(m_data / file.path) == file.bytes) << file.path;
    // Blocks in flight at the stop may come twice, nothing more.
    EXPECT_LE(uint64_t(seeder.Status().total_payload_upload),
              total + 4 * uint64_t(torrent.pieceSize));
}

// A new task of a torrent starts from nothing: the resume data a task that was
// deleted with its files left beside the torrent is not taken up.
TEST_F(BtEngineTest, ANewTaskTakesNoResumeDataAnEarlierTaskLeft) {
    const TestTorrent torrent = ThreeFiles();
    TestPeer seeder(torrent, 150 * 1024);
    te_task_id task = Create(torrent, {0, 1, 2});
    ASSERT_EQ(start_task(task), TE_OK);
    WaitFor(
        task, [](const Info& info) { return info.received >= 100 * 1024; }, &seeder);
    ASSERT_EQ(stop_task(task), TE_OK);
    ASSERT_TRUE(fs::exists(m_folder / "set.bt.cfg"));
    ASSERT_EQ(delete_task(task), TE_OK);
    fs::remove_all(m_data);
    fs::create_directories(m_data);
    task = Create(torrent, {0, 1, 2});
    ASSERT_EQ(start_task(task), TE_OK);
    ASSERT_EQ(WaitForEnd(task, &seeder).state, TE_TASK_STATE_COMPLETE);
    for (const TestTorrent::File& file : torrent.files)
        EXPECT_TRUE(ReadAll(m_data / file.path) == file.bytes) << file.path;
}

// The child half of the kill test: downloads the torrent TE_TEST_TORRENT into
// TE_TEST_FOLDER until it is killed.
TEST_F(BtEngineTest, DISABLED_DownloadUntilKilled) {
    m_data = std::getenv("TE_TEST_FOLDER");
    const std::u16string seed = Wide(std::getenv("TE_TEST_TORRENT")), data = Wide(m_data.string());
    const uint32_t selected[] = {0, 1, 2};
    te_task_id task = TE_NO_ENGINE_TASK;
    ASSERT_EQ(create_new_bt_task_u(seed.data(), uint32_t(seed.size()), data.data(),
                                   uint32_t(data.size()), 3, selected, 0, nullptr, &task),
              TE_OK);
    ASSERT_EQ(start_task(task), TE_OK);
    WaitForEnd(task);
}

// A process killed during a download leaves the pieces it verified; a
// continued task in the next process fetches only the rest.
TEST_F(BtEngineTest, ResumesAfterTheProcessWasKilled) {
    const TestTorrent torrent(
        m_folder, "big",
        {{"one.bin", Generated(1536 * 1024, 4)}, {"two.bin", Generated(512 * 1024 + 5, 5)}});
    const uint64_t total = uint64_t(torrent.info->total_size());
    TestPeer seeder(torrent, 512 * 1024);
    const uint16_t childPort = FreePort();
    ::setenv("TE_TEST_TORRENT", torrent.torrent.c_str(), 1);
    ::setenv("TE_TEST_FOLDER", m_data.c_str(), 1);
    ::setenv("TE_TEST_PORT", std::to_string(childPort).c_str(), 1);
    std::string self = fs::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=BtEngineTest.DISABLED_DownloadUntilKilled";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
    ::unsetenv("TE_TEST_PORT");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (uint64_t(seeder.Status().total_payload_upload) < total / 2 &&
           std::chrono::steady_clock::now() < deadline) {
        seeder.ConnectTo(childPort);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::remove_all(fs::temp_directory_path() /
                   ("te-bt-" + std::to_string(child) + "-DISABLED_DownloadUntilKilled"));
    const uint64_t sentBefore = uint64_t(seeder.Status().total_payload_upload);
    ASSERT_GE(sentBefore, total / 2);
    ASSERT_LT(sentBefore, total) << "the child finished before it was killed";

    const te_task_id task = Create(torrent, {0, 1}, create_continued_bt_task_u);
    ASSERT_EQ(start_task(task), TE_OK);
    ASSERT_EQ(WaitForEnd(task, &seeder).state, TE_TASK_STATE_COMPLETE);
    for (const TestTorrent::File& file : torrent.files)
        EXPECT_TRUE(ReadAll(m_data / file.path) == file.bytes) << file.path;
    const uint64_t sentAfter = uint64_t(seeder.Status().total_payload_upload) - sentBefore;
    EXPECT_LT(sentAfter, total - total / 4) << "the verified pieces were fetched again";
}

// While TE_LOOPBACK_ONLY is set the session listens on 127.0.0.1 only, keeps
// DHT, local discovery, UPnP and NAT-PMP off whatever the kernel asked, and
// contacts no tracker off this machine.
TEST(BtLoopbackRule, HoldsWhateverTheSettingsSay) {
    ::setenv("TE_LOOPBACK_ONLY", "1", 1);
    te::BtSettings asked;
    asked.listenPort = 6881;
    asked.dht = asked.upnp = true;
    const lt::settings_pack pack = te::BtSessionPack(asked);
    EXPECT_EQ(pack.get_str(lt::settings_pack::listen_interfaces), "127.0.0.1:6881");
    for (const int name : {lt::settings_pack::enable_dht, lt::settings_pack::enable_lsd,
                           lt::settings_pack::enable_upnp, lt::settings_pack::enable_natpmp})
        EXPECT_FALSE(pack.get_bool(name)) << lt::name_for_setting(name);
    EXPECT_EQ(
        te::AllowedTrackers({"http://127.0.0.1:1/announce", "udp://tracker.example:80",
                             "http://[::1]:2/a", "http://localhost/a", "http://127.0.0.1.example/a",
                             "http://user@10.0.0.1/a", "https://LOCALHOST:3/a"}),
        (std::vector<std::string>{"http://127.0.0.1:1/announce", "http://[::1]:2/a",
                                  "http://localhost/a", "https://LOCALHOST:3/a"}));

    ::setenv("TE_LOOPBACK_ONLY", "0", 1);
    const lt::settings_pack open = te::BtSessionPack(asked);
    EXPECT_TRUE(open.get_bool(lt::settings_pack::enable_dht));
    EXPECT_TRUE(open.get_bool(lt::settings_pack::enable_upnp));
    EXPECT_EQ(te::AllowedTrackers({"udp://tracker.example:80"}).size(), 1u);
    ::setenv("TE_LOOPBACK_ONLY", "1", 1);
}

}  // namespace
}  // namespace te_test
