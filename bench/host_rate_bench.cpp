// A script's download limit held over a real transfer: torvane-host (from this
// program's folder, the module folder) runs tests/server/speed_limit.lua, which
// sets the global download limit through the global object and downloads a
// generated file from a loopback server of our own in this process on the
// network transport. Prints, as the median of the runs, the rate the script
// saw between its first and last progress reports against the limit, and
// whether it held within 10 %.
//   host_rate_bench [SIZE_MIB [LIMIT_KIB [RUNS]]]   (default 24 1024 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Environment.h"
#include "platform/Module.h"
#include "platform/text/Text.h"
#include "tests/net/LoopbackHttpServer.h"

namespace fs = std::filesystem;

namespace {

struct Run {
    double rate = 0;         // bytes per second between the script's reports
    double wallSeconds = 0;  // the host's whole run, start-up included
};

// One host run on a fresh storage; false when it failed or printed no rate.
bool RunHost(const fs::path& work, const std::string& url, uint64_t limit, Run* pRun) {
    fs::remove_all(work);
    fs::create_directories(work / "storage");
    fs::create_directories(work / "files");
    const fs::path host =
        fs::path(os::ToUtf8(os::GetExecutablePath())).parent_path() / "torvane-host";
    const fs::path output = work / "host.out";
    os::ChildProcess child;
    const auto start = std::chrono::steady_clock::now();
    if (!child.StartProgram(
            host.string(),
            {"--timeout", "900", "--storage", (work / "storage").string(), ZK_SPEED_LIMIT_SCRIPT,
             url, (work / "files").string() + "/", std::to_string(limit)},
            output.string()))
        return false;
    int exitCode = -1, signal = 0;
    if (!child.Wait(&exitCode, &signal)) return false;
    pRun->wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::stringstream text;
    text << std::ifstream(output).rdbuf();
    std::smatch figures;
    const std::string printed = text.str();
    if (exitCode != 0 ||
        !std::regex_search(printed, figures, std::regex("rate ([0-9.]+) bytes/s"))) {
        std::fprintf(stderr, "host_rate_bench: the host ended with %d:\n%s", exitCode,
                     printed.c_str());
        return false;
    }
    pRun->rate = std::stod(figures[1]);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t sizeMib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 24;
    const uint64_t limit = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024) * 1024;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    if (sizeMib == 0 || limit == 0 || runs <= 0) {
        std::fprintf(stderr, "usage: host_rate_bench [SIZE_MIB [LIMIT_KIB [RUNS]]]\n");
        return 2;
    }
    // Before the server's thread: the hosts inherit it.
    os::SetEnvironmentVariable("TE_LOOPBACK_ONLY", "1");
    std::string body(sizeMib << 20, '\0');
    std::mt19937_64 random(7);
    for (size_t i = 0; i + 8 <= body.size(); i += 8) {
        const uint64_t word = random();
        std::copy_n(reinterpret_cast<const char*>(&word), 8, body.begin() + long(i));
    }
    te_test::LoopbackHttpServer server(std::move(body), te_test::Fault::kNone);
    const fs::path work = fs::temp_directory_path() /
                          ("zk_host_rate_bench_" + std::to_string(std::random_device{}()));
    std::vector<Run> measured;
    for (int i = 0; i < runs; ++i) {
        Run run;
        if (!RunHost(work, server.Url(), limit, &run)) break;
        std::printf("run %d: %.0f B/s held; %.2f s in the host, start-up included: %.0f B/s\n",
                    i + 1, run.rate, run.wallSeconds, double(sizeMib << 20) / run.wallSeconds);
        measured.push_back(run);
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    if (measured.size() != size_t(runs)) return 1;
    std::sort(measured.begin(), measured.end(),
              [](const Run& a, const Run& b) { return a.rate < b.rate; });
    const Run& median = measured[measured.size() / 2];
    const double ratio = median.rate / double(limit);
    std::printf(
        "%llu MiB under a %llu B/s limit set by the script, median of %d: rate %.0f B/s = "
        "%.3fx the limit (%s within 10 %%)\n",
        static_cast<unsigned long long>(sizeMib), static_cast<unsigned long long>(limit), runs,
        median.rate, ratio, ratio >= 0.9 && ratio <= 1.1 ? "held" : "NOT held");
    return 0;
}
