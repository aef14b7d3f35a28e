// The engine's network transport against a bare libcurl download of the same
// file from the same loopback server (a server of our own, in this process),
// and the engine-wide download limit held over a real transfer. Prints the
// medians of three runs and their ratios.
//   engine_http_bench [SIZE_MIB]   (default 1024)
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

// One download through the engine's functions, polled as the kernel's refresh polls.
bool EngineDownload(const std::string& url, const fs::path& folder) {
    const std::u16string wideUrl = Wide(url), wideFolder = Wide(folder.string()),
                         name = u"file.bin";
    te_task_id task = TE_NO_ENGINE_TASK;
    if (create_new_task_u(wideUrl.data(), uint32_t(wideUrl.size()), 65001, nullptr, 0, 65001,
                          nullptr, 0, wideFolder.data(), uint32_t(wideFolder.size()), name.data(),
                          uint32_t(name.size()), &task) != TE_OK ||
        start_task(task) != TE_OK)
        return false;
    int32_t state = TE_TASK_STATE_CONNECTING;
    while (state != TE_TASK_STATE_COMPLETE && state != TE_TASK_STATE_FAILED) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        te_p2sp_task_info_ex info{};
        uint32_t tick = 0;
        if (query_p2sp_task_info_ex_u(task, &info, &tick) != TE_OK) return false;
        state = info.state;
    }
    (void)delete_task(task);
    return state == TE_TASK_STATE_COMPLETE;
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

}  // namespace

int main(int argc, char** argv) {
    ::setenv("TE_LOOPBACK_ONLY", "1", 1);
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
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

    std::vector<Run> engineRuns, curlRuns;
    for (int i = 0; i < 3; ++i) {
        bool ok = true;
        engineRuns.push_back(Measure([&] { ok = EngineDownload(server.Url(), folder); }));
        fs::remove(folder / "file.bin");
        curlRuns.push_back(
            Measure([&] { ok = ok && CurlDownload(server.Url(), folder / "bare.bin"); }));
        fs::remove(folder / "bare.bin");
        if (!ok) {
            std::fprintf(stderr, "a download failed\n");
            return 1;
        }
    }
    const Run engine = Median(engineRuns), bare = Median(curlRuns);
    const double gib = double(body.size()) / double(1 << 30);
    std::printf("file: %zu MiB over 127.0.0.1, medians of 3 runs\n", mib);
    std::printf("engine:      %8.1f MiB/s  %6.3f CPU s/GiB\n", double(mib) / engine.seconds,
                engine.cpuSeconds / gib);
    std::printf("bare curl:   %8.1f MiB/s  %6.3f CPU s/GiB\n", double(mib) / bare.seconds,
                bare.cpuSeconds / gib);
    std::printf("throughput ratio engine/bare: %.2f (target >= 0.9)\n",
                bare.seconds / engine.seconds);
    std::printf("CPU ratio engine/bare:        %.2f (target <= 1.2)\n",
                engine.cpuSeconds / std::max(bare.cpuSeconds, 1e-9));

    // The engine-wide limit of 1 MiB/s (1024 KiB/s) over an 8 MiB download.
    te_test::LoopbackHttpServer limited(std::string(8 << 20, 'L'), te_test::Fault::kNone);
    if (set_speed_limit(1024) != TE_OK) return 1;
    bool ok = true;
    const Run slow = Measure([&] { ok = EngineDownload(limited.Url(), folder); });
    (void)cancel_speed_limit();
    fs::remove_all(folder);
    if (!ok) return 1;
    const double rate = 8.0 / slow.seconds;
    std::printf("limit 1024 KiB/s: %.3f MiB/s held (%.1f %% off)\n", rate,
                std::abs(rate - 1.0) * 100);
    return 0;
}
