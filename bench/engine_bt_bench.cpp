// The engine's BitTorrent transport against a bare libtorrent session leeching
// the same torrent from the same loopback seeder (tracker and seeder of our own,
// in this process), and the resident memory of idle torrent tasks in the engine
// against as many torrents in a bare session. Prints the medians of three runs
// and the ratios.
//   engine_bt_bench [SIZE_MIB [TASKS]]   (default 1024 and 1000)
// Never calls the engine's test control, which would put it on the stand-in.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/bt/LoopbackLeecher.h"
#include "tests/bt/LoopbackSeeder.h"
#include "tests/bt/LoopbackTracker.h"
#include "transfer_engine.h"

namespace fs = std::filesystem;

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The process's resident memory, from /proc/self/status.
int64_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

te_result CreateEngineTask(const std::string& torrentPath, const std::string& dataFolder,
                           uint32_t fileCount, const std::string& trackerUrl, te_task_id* task) {
    const std::u16string seed = Wide(torrentPath), folder = Wide(dataFolder),
                         tracker = Wide(trackerUrl);
    std::vector<uint32_t> selected(fileCount);
    for (uint32_t i = 0; i < fileCount; ++i) selected[i] = i;
    te_tracker_record record{};
    record.length = uint32_t(tracker.size());
    std::copy(tracker.begin(), tracker.end(), record.url);
    return create_new_bt_task_u(seed.data(), uint32_t(seed.size()), folder.data(),
                                uint32_t(folder.size()), fileCount, selected.data(), 1, &record,
                                task);
}

// The task's state from the information the kernel's refresh asks for.
int32_t EngineState(te_task_id task) {
    const te_bt_task_info_request request{36, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 1, 0};
    te_bt_task_info* info = nullptr;
    if (query_bt_task_info_set(task, &request, &info) != TE_OK || !info)
        return TE_TASK_STATE_FAILED;
    const int32_t state = info->state;
    (void)release_bt_task_result_info_set(info);
    return state;
}

// One download through the engine's functions into folder/<name>/, the task's
// data folder as the kernel lays it out, polled as the kernel's refresh polls.
// The task gets a copy of the torrent in the folder, as a kernel task has its
// own: the engine keeps a task's resume data beside its torrent.
bool EngineDownload(const te_test::GeneratedTorrent& torrent, const std::string& trackerUrl,
                    const fs::path& folder, std::chrono::seconds timeout) {
    fs::create_directories(folder);
    const fs::path copy = folder / "task.torrent";
    fs::copy_file(torrent.torrentPath, copy, fs::copy_options::overwrite_existing);
    te_task_id task = TE_NO_ENGINE_TASK;
    if (CreateEngineTask(copy.string(), (folder / torrent.name).string() + "/",
                         uint32_t(torrent.files.size()), trackerUrl, &task) != TE_OK ||
        start_task(task) != TE_OK)
        return false;
    const auto end = std::chrono::steady_clock::now() + timeout;
    int32_t state = TE_TASK_STATE_CONNECTING;
    while (state != TE_TASK_STATE_COMPLETE && state != TE_TASK_STATE_FAILED &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state = EngineState(task);
    }
    (void)delete_task(task);
    return state == TE_TASK_STATE_COMPLETE;
}

bool SameFiles(const te_test::GeneratedTorrent& torrent, const fs::path& folder) {
    for (size_t i = 0; i < torrent.files.size(); ++i)
        if (te_test::FileSha256((folder / torrent.files[i]).string()) != torrent.sha256[i]) {
            std::fprintf(stderr, "%s differs from the source\n", torrent.files[i].c_str());
            return false;
        }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The torrents of the memory measurement: one small file each, each its own swarm.
std::vector<te_test::GeneratedTorrent> IdleTorrents(const fs::path& folder,
                                                    const std::string& trackerUrl, int count) {
    std::vector<te_test::GeneratedTorrent> torrents;
    for (int i = 0; i < count; ++i)
        torrents.push_back(te_test::MakeGeneratedTorrent((folder / std::to_string(i)).string(),
                                                         trackerUrl, {{"f.bin", 16384 + i}}, 16384,
                                                         "idle" + std::to_string(i)));
    return torrents;
}

// Resident bytes per idle task: `count` started engine tasks with no peer, or
// with `bare`, `count` torrents in a bare libtorrent session. Run in a process of
// its own each, so neither side reuses the other's freed memory.
int MeasureIdle(bool bare, const fs::path& folder, int count) {
    te_test::LoopbackTracker tracker;
    const auto torrents = IdleTorrents(folder / "torrents", tracker.AnnounceUrl(), count + 1);
    const te_proxy_record config{};
    if (!bare && init_u(&config) != TE_OK) return 1;
    std::unique_ptr<lt::session> session;
    if (bare)
        session = std::make_unique<lt::session>(lt::session_params(te_test::LoopbackSettings()));
    // The first task pays for the session's start: it is left out of the measure.
    int64_t before = 0;
    std::vector<te_task_id> tasks;
    for (int i = 0; i <= count; ++i) {
        if (i == 1) before = ResidentBytes();
        const fs::path save = folder / "save" / std::to_string(i);
        if (bare) {
            lt::add_torrent_params params;
            params.ti = std::make_shared<lt::torrent_info>(torrents[i].torrentPath);
            params.save_path = save.string();
            params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
            session->add_torrent(std::move(params));
        } else {
            te_task_id task = TE_NO_ENGINE_TASK;
            if (CreateEngineTask(torrents[i].torrentPath, (save / torrents[i].name).string() + "/",
                                 1, tracker.AnnounceUrl(), &task) != TE_OK ||
                start_task(task) != TE_OK)
                return 1;
            tasks.push_back(task);
        }
    }
    // Let the announces and the file checks settle.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("%lld\n", static_cast<long long>((ResidentBytes() - before) / count));
    for (te_task_id task : tasks) (void)delete_task(task);
    return 0;
}

// Runs this program's idle measurement in a child process; -1 when it fails.
int64_t IdleBytesPerTask(const char* self, bool bare, const fs::path& folder, int count) {
    fs::create_directories(folder);
    const fs::path out = folder / (bare ? "bare.out" : "engine.out");
    const std::string command = std::string("'") + self + "' --idle " + (bare ? "bare" : "engine") +
                                " '" + (folder / (bare ? "bare" : "engine")).string() + "' " +
                                std::to_string(count) + " > '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) return -1;
    std::ifstream in(out);
    long long bytes = -1;
    in >> bytes;
    return in ? bytes : -1;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("TE_LOOPBACK_ONLY", "1", 1);
    if (argc == 5 && std::string(argv[1]) == "--idle")
        return MeasureIdle(std::string(argv[2]) == "bare", argv[3], std::atoi(argv[4]));
    const long mib = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1024;
    const int tasks = argc > 2 ? std::atoi(argv[2]) : 1000;
    if (mib < 1 || tasks < 1) {
        std::fprintf(stderr, "usage: engine_bt_bench [SIZE_MIB [TASKS]]\n");
        return 2;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("engine-bt-bench-" + std::to_string(std::random_device()()));
    fs::create_directories(folder);

    const int64_t total = int64_t(mib) << 20;
    te_test::LoopbackTracker tracker;
    const te_test::GeneratedTorrent torrent = te_test::MakeGeneratedTorrent(
        (folder / "source").string(), tracker.AnnounceUrl(),
        {{"a.bin", total / 2}, {"sub/b.bin", total - total / 2}}, te_test::PieceSizeFor(total));
    te_test::LoopbackSeeder seeder(torrent);
    const te_proxy_record config{};
    if (init_u(&config) != TE_OK) return 1;

    // At least 1 MiB/s, else it counts as failed.
    const auto timeout = std::chrono::seconds(std::max<long>(120, mib));
    std::vector<double> engineSeconds, bareSeconds;
    for (int i = 0; i < 3; ++i) {
        const fs::path engineFolder = folder / "engine", bareFolder = folder / "bare";
        const auto start = std::chrono::steady_clock::now();
        const bool engineOk = EngineDownload(torrent, tracker.AnnounceUrl(), engineFolder, timeout);
        engineSeconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!engineOk || !SameFiles(torrent, engineFolder)) {
            std::fprintf(stderr, "the engine's download failed\n");
            return 1;
        }
        fs::remove_all(engineFolder);
        const te_test::LeechResult bare =
            te_test::Leech(torrent.torrentPath, bareFolder.string(), timeout);
        if (!bare.finished || !SameFiles(torrent, bareFolder)) {
            std::fprintf(stderr, "the bare download failed\n");
            return 1;
        }
        bareSeconds.push_back(bare.seconds);
        fs::remove_all(bareFolder);
    }
    const double engine = Median(engineSeconds), bare = Median(bareSeconds);
    std::printf(
        "torrent: %ld MiB in %zu files, %d KiB pieces, one seeder on 127.0.0.1, "
        "medians of 3 runs\n",
        mib, torrent.files.size(), torrent.pieceSize / 1024);
    std::printf("engine:         %8.1f MiB/s\n", double(mib) / engine);
    std::printf("bare libtorrent: %7.1f MiB/s\n", double(mib) / bare);
    std::printf("throughput ratio engine/bare: %.2f (target >= 0.9)\n", bare / engine);

    const int64_t engineIdle = IdleBytesPerTask(argv[0], false, folder / "idle", tasks);
    const int64_t bareIdle = IdleBytesPerTask(argv[0], true, folder / "idle", tasks);
    fs::remove_all(folder);
    if (engineIdle < 0 || bareIdle < 0) {
        std::fprintf(stderr, "the idle measurement failed\n");
        return 1;
    }
    std::printf(
        "resident memory of %d idle torrent tasks: engine %.1f KiB per task, "
        "bare libtorrent %.1f KiB per torrent\n",
        tasks, double(engineIdle) / 1024, double(bareIdle) / 1024);
    std::printf("memory ratio engine/bare: %.2f\n",
                double(engineIdle) / double(std::max<int64_t>(bareIdle, 1)));
    return 0;
}
