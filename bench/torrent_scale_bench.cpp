// How the cost per file of a torrent grows with its size: the parse (engine
// parse, CBtSeedFileInfo, release) and the task build (CBtTask::BuildBtTask of
// every file, then the unload) of torrents of 1,000, 10,000 and 100,000 files,
// measured in the same run. Each size does 100,000 files' worth of work per
// iteration (100, 10 and 1 rounds), so the small sizes are not lost in noise.
// The torrent's files have distinct names (range 0), all one name (range 1), or
// (range 2) names of a whole field that differ only in their last 6 characters,
// each given twice, so every numbered copy is cut to one stem; at half the
// sizes (500 to 50,000 files), as names that long keep the torrent within what
// the engine reads.
// The bare operation is the memory of the engine's record alone: a zeroed block
// of 4,112 bytes per file, each record written once, then freed.
// Reports the microseconds per file of each part and size, "parse_ratio",
// "build_ratio" and "record_ratio" = per-file cost at 100,000 / at 1,000 files
// (medians over the iterations),
// and "parse_beyond_record_ratio", the same for the parse less the record.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "TorrentText.h"
#include "engine/EngineResultSet.h"
#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/torrent/BtSeedFileInfo.h"
#include "platform/file/File.h"
#include "task/basic/TaskBasic.h"
#include "testing/QuietTaskManager.h"

using namespace ZkTorvane;
using zk::bench::Clock;
using zk::bench::Seconds;

namespace {

using CSeedFileRecord =
    CEngineResultSet<te_seed_file_info, &EngineFunctionTable::release_seed_file_info_u>;
constexpr uint32_t kSizes[] = {1000, 10000, 100000};
constexpr uint32_t kWorkFiles = 100000;

constexpr auto S = zk::bench::AppendBencodedText;

enum class Names { Distinct, One, CutToOneStem };

// The folder and name of file i.
void FilePath(std::string* t, uint32_t i, Names names) {
    switch (names) {
        case Names::Distinct:
            S(t, "disc " + std::to_string(i / 20));
            S(t, "track " + std::to_string(i) + ".flac");
            return;
        case Names::One:
            S(t, "disc");
            S(t, "track.flac");
            return;
        case Names::CutToOneStem: {
            const std::string number = std::to_string(1000000 + i / 2).substr(1);
            S(t, "disc");
            S(t, std::string(1018, 'c') + number);
            return;
        }
    }
}

std::string Torrent(uint32_t files, Names names) {
    return zk::bench::AlbumTorrent(files,
                                   [names](std::string* t, uint32_t i) { FilePath(t, i, names); });
}

os::ComPtr<CBtSeedFileInfo> Parse(const std::u16string& path) {
    CSeedFileRecord record;
    if (CallEngine<&EngineFunctionTable::parse_seed_file_u>(
            path.data(), static_cast<uint32_t>(path.size()), record.Put()) != TE_OK) {
        std::abort();
    }
    os::ComPtr<CBtSeedFileInfo> info;
    if (CBtSeedFileInfo::CreateFromRecord(record.Get(), &info) != S_OK) std::abort();
    return info;
}

// The bare record: its block allocated zeroed, one field of each file record
// written, the block freed.
double Record(uint32_t files) {
    const auto start = Clock::now();
    const size_t size = sizeof(te_seed_file_info) + size_t(files) * sizeof(te_file_record);
    auto* block = static_cast<uint8_t*>(std::calloc(1, size));
    if (!block) std::abort();
    for (uint32_t i = 0; i < files; ++i) {
        const size_t at = sizeof(te_seed_file_info) + size_t(i) * sizeof(te_file_record);
        block[at + offsetof(te_file_record, name_length)] = 1;
    }
    benchmark::DoNotOptimize(block);
    std::free(block);
    return Seconds(Clock::now() - start);
}

// Builds the task of every file and unloads it as the keeper does.
void BuildAndUnload(ITaskManagerServices* manager, IBtSeedFileInfo* info,
                    const std::vector<uint32_t>& all) {
    BtTaskCreation source;
    source.seedFile = u"/t/album.torrent";
    source.info = info;
    source.saveFolder = u"/d/";
    source.name = u"Album";
    source.selected = all;
    os::ComPtr<CBtTask> task;
    if (FAILED(CBtTask::BuildBtTask({manager, nullptr}, source, NoEngineTask, &task))) std::abort();
    if (task->GetBtExtra()->GetFileEntryCount() != all.size()) std::abort();
    os::ComPtr<CTaskBasic> basic(task->GetTaskBasic());
    task->SetExtra(nullptr);
    task = nullptr;
    basic->SetTaskObject(nullptr);
}

void BM_TorrentScale(benchmark::State& state) {
    if (!CDownloadInterface::Load()) std::abort();
    const te_proxy_record config{};
    // The second run finds the engine started by the first.
    (void)CDownloadInterface::Functions().init_u(&config);
    CQuietTaskManager manager;
    zk::bench::TempDir dir("torrent_scale_bench");
    const auto names = static_cast<Names>(state.range(0));
    const uint32_t scale = names == Names::CutToOneStem ? 2 : 1;
    uint32_t sizes[3];
    std::vector<std::u16string> paths;
    for (size_t s = 0; s < 3; ++s) {
        sizes[s] = kSizes[s] / scale;
        paths.push_back(dir.File(("t" + std::to_string(sizes[s]) + ".torrent").c_str()));
        if (!os::WriteFile(paths.back(), Torrent(sizes[s], names))) std::abort();
    }
    const uint32_t workFiles = kWorkFiles / scale;
    double parse[3] = {};
    double build[3] = {};
    double record[3] = {};
    std::vector<double> parseRatios, buildRatios, recordRatios, beyondRatios;
    for (auto _ : state) {
        double total = 0;
        double p[3] = {}, b[3] = {}, r[3] = {};
        for (size_t s = 0; s < 3; ++s) {
            std::vector<uint32_t> all(sizes[s]);
            for (uint32_t i = 0; i < sizes[s]; ++i) all[i] = i;
            for (uint32_t round = 0; round < workFiles / sizes[s]; ++round) {
                auto start = Clock::now();
                os::ComPtr<CBtSeedFileInfo> info = Parse(paths[s]);
                const double parsed = Seconds(Clock::now() - start);
                start = Clock::now();
                BuildAndUnload(&manager, info.Get(), all);
                const double built = Seconds(Clock::now() - start);
                start = Clock::now();
                info = nullptr;  // the information's release is part of the parse
                p[s] += parsed + Seconds(Clock::now() - start);
                b[s] += built;
                total += parsed + built;
                r[s] += Record(sizes[s]);
            }
            parse[s] += p[s];
            build[s] += b[s];
            record[s] += r[s];
        }
        parseRatios.push_back(p[2] / p[0]);
        buildRatios.push_back(b[2] / b[0]);
        recordRatios.push_back(r[2] / r[0]);
        beyondRatios.push_back((p[2] - r[2]) / (p[0] - r[0]));
        state.SetIterationTime(total);
    }
    const double files = double(state.iterations()) * workFiles;
    for (size_t s = 0; s < 3; ++s) {
        const std::string size = std::to_string(sizes[s]);
        state.counters["parse_us_per_file_" + size] = parse[s] * 1e6 / files;
        state.counters["build_us_per_file_" + size] = build[s] * 1e6 / files;
        state.counters["record_us_per_file_" + size] = record[s] * 1e6 / files;
    }
    // Each ratio is the median over the iterations.
    state.counters["parse_ratio"] = zk::bench::Median(parseRatios);
    state.counters["build_ratio"] = zk::bench::Median(buildRatios);
    state.counters["record_ratio"] = zk::bench::Median(recordRatios);
    state.counters["parse_beyond_record_ratio"] = zk::bench::Median(beyondRatios);
    const char* labels[] = {"distinct names", "one name", "names cut to one stem"};
    state.SetLabel(labels[state.range(0)]);
}

}  // namespace

BENCHMARK(BM_TorrentScale)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
