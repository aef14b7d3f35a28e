// The engine's network transport against bare libcurl programs of our own
// fetching the same from the same loopback server (a server of our own, in
// this process): one file over one connection, the same file over four
// connections (four ranges), and 1,000 tasks of 1 MiB at once; then the
// engine-wide download limit held over a real transfer. Prints the medians of
// three runs and their ratios.
//   engine_http_bench [SIZE_MIB] [TASKS]   (default 1024, 1000)
// Never calls the engine's test control, which would put it on the stand-in.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/BareRanges.h"
#include "tests/net/LoopbackHttpServer.h"
#include "transfer_engine.h"

namespace fs = std::filesystem;

namespace {

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
};

// The process's CPU time, every thread's (the server's too, the same for both sides).
double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

template <class Body>
Run Measure(Body body) {
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    body();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            CpuSeconds() - cpu};
}

Run Median(std::vector<Run> runs) {
    auto mid = [&](auto key) {
        std::sort(runs.begin(), runs.end(),
                  [&](const Run& a, const Run& b) { return key(a) < key(b); });
        return key(runs[runs.size() / 2]);
    };
    return {mid([](const Run& r) { return r.seconds; }),
            mid([](const Run& r) { return r.cpuSeconds; })};
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

te_task_id StartEngineTask(const std::string& url, const fs::path& folder,
                           const std::u16string& name, uint32_t connections) {
    const std::u16string wideUrl = Wide(url), wideFolder = Wide(folder.string());
    te_task_id task = TE_NO_ENGINE_TASK;
    if (create_new_task_u(wideUrl.data(), uint32_t(wideUrl.size()), 65001, nullptr, 0, 65001,
                          nullptr, 0, wideFolder.data(), uint32_t(wideFolder.size()), name.data(),
                          uint32_t(name.size()), &task) != TE_OK ||
        set_original_url_thread_num(task, connections) != TE_OK || start_task(task) != TE_OK)
        return TE_NO_ENGINE_TASK;
    return task;
}

// Downloads through the engine's functions, polled as the kernel's refresh
// polls: count tasks of url at once, each named <index>.bin.
bool EngineDownloads(const std::string& url, const fs::path& folder, size_t count,
                     uint32_t connections) {
    std::vector<te_task_id> tasks;
    for (size_t i = 0; i < count; ++i) {
        tasks.push_back(
            StartEngineTask(url, folder, Wide(std::to_string(i) + ".bin"), connections));
        if (tasks.back() == TE_NO_ENGINE_TASK) return false;
    }
    bool ok = true;
    for (size_t left = count; left > 0;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = 0;
        for (te_task_id& task : tasks) {
            if (task == TE_NO_ENGINE_TASK) continue;
            te_p2sp_task_info_ex info{};
            uint32_t tick = 0;
            if (query_p2sp_task_info_ex_u(task, &info, &tick) != TE_OK) return false;
            if (info.state != TE_TASK_STATE_COMPLETE && info.state != TE_TASK_STATE_FAILED) {
                ++left;
                continue;
            }
            ok = ok && info.state == TE_TASK_STATE_COMPLETE;
            (void)delete_task(task);
            task = TE_NO_ENGINE_TASK;
        }
    }
    return ok;
}

bool EngineDownload(const std::string& url, const fs::path& folder, uint32_t connections = 1) {
    return EngineDownloads(url, folder, 1, connections);
}

size_t WriteToFile(char* data, size_t, size_t length, void* file) {
    return std::fwrite(data, 1, length, static_cast<FILE*>(file));
}

// The bare side: libcurl's easy interface writing the body to a file.
bool CurlDownload(const std::string& url, const fs::path& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    const bool done = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    return std::fclose(file) == 0 && done;
}

// The bare side of many downloads: libcurl's multi interface running every
// transfer of the list at once, each writing its own file.
bool CurlManyDownloads(const std::string& url, const fs::path& folder, size_t count) {
    CURLM* multi = curl_multi_init();
    std::vector<FILE*> files;
    std::vector<CURL*> handles;
    for (size_t i = 0; i < count; ++i) {
        files.push_back(std::fopen((folder / ("bare" + std::to_string(i))).c_str(), "wb"));
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, files.back());
        curl_multi_add_handle(multi, curl);
        handles.push_back(curl);
    }
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    bool ok = true;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        ok = ok && message->msg == CURLMSG_DONE && message->data.result == CURLE_OK;
    for (CURL* curl : handles) {
        curl_multi_remove_handle(multi, curl);
        curl_easy_cleanup(curl);
    }
    curl_multi_cleanup(multi);
    for (FILE* file : files) ok = std::fclose(file) == 0 && ok;
    for (size_t i = 0; i < count; ++i) fs::remove(folder / ("bare" + std::to_string(i)));
    return ok;
}

// Runs both sides three times, alternating; false when a download failed.
template <class Engine, class Bare>
bool Compare(Engine engine, Bare bare, Run* engineMedian, Run* bareMedian) {
    std::vector<Run> engineRuns, bareRuns;
    for (int i = 0; i < 3; ++i) {
        bool ok = true;
        engineRuns.push_back(Measure([&] { ok = engine(); }));
        bareRuns.push_back(Measure([&] { ok = bare() && ok; }));
        if (!ok) return false;
    }
    *engineMedian = Median(engineRuns);
    *bareMedian = Median(bareRuns);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("TE_LOOPBACK_ONLY", "1", 1);
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const size_t tasks = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000;
    std::string body(mib << 20, '\0');
    std::mt19937_64 random(1);
    for (size_t i = 0; i + 8 <= body.size(); i += 8) {
        const uint64_t value = random();
        std::memcpy(&body[i], &value, 8);
    }
    te_test::LoopbackHttpServer server(body, te_test::Fault::kNone);
    const te_proxy_record config{};
    if (init_u(&config) != TE_OK) return 1;
    const fs::path folder =
        fs::temp_directory_path() / ("engine-http-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);

    // One file over one connection and over four, each against the bare side
    // as it is and against the same putting its file on the disk at the end:
    // the same work, as the engine flushes a file before it renames it.
    struct Comparison {
        uint32_t connections;
        bool sync;
        const char* bareSide;
        double throughputTarget;
    };
    const Comparison comparisons[] = {{1, false, "bare curl", 0.9},
                                      {1, true, "bare curl + fdatasync", 0.9},
                                      {4, false, "bare four ranges", 1.0},
                                      {4, true, "bare four ranges + fdatasync", 1.0}};
    const double gib = double(body.size()) / double(1 << 30);
    std::printf("file: %zu MiB over 127.0.0.1, medians of 3 runs\n", mib);
    Run engine, bare;
    for (const Comparison& c : comparisons) {
        if (!Compare(
                [&] {
                    const bool ok = EngineDownload(server.Url(), folder, c.connections);
                    fs::remove(folder / "0.bin");
                    return ok;
                },
                [&] {
                    const bool ok =
                        c.connections == 1 && !c.sync
                            ? CurlDownload(server.Url(), folder / "bare.bin")
                            : te_test::CurlRangesDownload(server.Url(), folder / "bare.bin",
                                                          body.size(), int(c.connections), c.sync);
                    fs::remove(folder / "bare.bin");
                    return ok;
                },
                &engine, &bare)) {
            std::fprintf(stderr, "a download over %u connections failed\n", c.connections);
            return 1;
        }
        std::printf(
            "%u connection(s): engine %8.1f MiB/s %6.3f CPU s/GiB, %s %8.1f MiB/s %6.3f "
            "CPU s/GiB\n",
            c.connections, double(mib) / engine.seconds, engine.cpuSeconds / gib, c.bareSide,
            double(mib) / bare.seconds, bare.cpuSeconds / gib);
        std::printf("  throughput ratio engine/%s: %.2f (target >= %.1f)\n", c.bareSide,
                    bare.seconds / engine.seconds, c.throughputTarget);
        std::printf("  CPU ratio engine/%s: %.2f (target <= 1.2)\n", c.bareSide,
                    engine.cpuSeconds / std::max(bare.cpuSeconds, 1e-9));
    }

    // Every task and the server hold descriptors of their own.
    te_test::RaiseFileLimit();
    te_test::LoopbackHttpServer small(body.substr(0, 1 << 20), te_test::Fault::kNone);
    if (!Compare(
            [&] {
                const bool ok = EngineDownloads(small.Url(), folder, tasks, 5);
                for (size_t i = 0; i < tasks; ++i)
                    fs::remove(folder / (std::to_string(i) + ".bin"));
                return ok;
            },
            [&] { return CurlManyDownloads(small.Url(), folder, tasks); }, &engine, &bare)) {
        std::fprintf(stderr, "one of the %zu small downloads failed\n", tasks);
        return 1;
    }
    std::printf("%zu tasks of 1 MiB at once: engine %.3f s, bare multi %.3f s\n", tasks,
                engine.seconds, bare.seconds);
    std::printf("total time ratio engine/bare (%zu tasks): %.2f\n", tasks,
                engine.seconds / bare.seconds);

    // The engine-wide limit of 1 MiB/s (1024 KiB/s) over an 8 MiB download.
    te_test::LoopbackHttpServer limited(std::string(8 << 20, 'L'), te_test::Fault::kNone);
    if (set_speed_limit(1024) != TE_OK) return 1;
    bool ok = true;
    const Run slow = Measure([&] { ok = EngineDownload(limited.Url(), folder); });
    fs::remove(folder / "0.bin");
    (void)cancel_speed_limit();
    fs::remove_all(folder);
    if (!ok) return 1;
    const double rate = 8.0 / slow.seconds;
    std::printf("limit 1024 KiB/s: %.3f MiB/s held (%.1f %% off)\n", rate,
                std::abs(rate - 1.0) * 100);
    return 0;
}
