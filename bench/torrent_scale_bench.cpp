// How the cost per file of a torrent grows with its size: the parse (engine
// parse, CBtSeedFileInfo, release) and the task build (CBtTask::BuildBtTask of
// every file, then the unload) of torrents of 1,000, 10,000 and 100,000 files,
// measured in the same run. Each size does 100,000 files' worth of work per
// iteration (100, 10 and 1 rounds), so the small sizes are not lost in noise.
// The torrent's files have distinct names (range 0) or all one name (range 1).
// The bare operation is the memory of the engine's record alone: a zeroed block
// of 4,112 bytes per file, each record written once, then freed.
// Reports the microseconds per file of each part and size, "parse_ratio",
// "build_ratio" and "record_ratio" = per-file cost at 100,000 / at 1,000 files,
// and "parse_beyond_record_ratio", the same for the parse less the record.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "engine/EngineResultSet.h"
#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/torrent/BtSeedFileInfo.h"
#include "platform/File.h"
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

// Appended piece by piece: g++ 12 misreads chains of string + in release builds.
void S(std::string* out, const std::string& text) {
    out->append(std::to_string(text.size())).append(":").append(text);
}

std::string Torrent(uint32_t files, bool oneName) {
    std::string t = "d";
    S(&t, "announce");
    S(&t, "http://tracker/announce");
    S(&t, "info");
    t += "d";
    S(&t, "files");
    t += "l";
    uint64_t total = 0;
    for (uint32_t i = 0; i < files; ++i) {
        t += "d";
        S(&t, "length");
        t.append("i").append(std::to_string(1000 + i)).append("e");
        total += 1000 + i;
        S(&t, "path");
        t += "l";
        S(&t, oneName ? "disc" : "disc " + std::to_string(i / 20));
        S(&t, oneName ? "track.flac" : "track " + std::to_string(i) + ".flac");
        t += "ee";
    }
    t += "e";
    S(&t, "name");
    S(&t, "Album");
    S(&t, "piece length");
    t += "i16384e";
    S(&t, "pieces");
    S(&t, std::string(20 * ((total + 16383) / 16384), 'h'));
    t += "ee";
    return t;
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
    BtTaskSource source;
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
    const bool oneName = state.range(0) == 1;
    std::vector<std::u16string> paths;
    for (uint32_t size : kSizes) {
        paths.push_back(dir.File(("t" + std::to_string(size) + ".torrent").c_str()));
        if (!os::WriteFile(paths.back(), Torrent(size, oneName))) std::abort();
    }
    double parse[3] = {};
    double build[3] = {};
    double record[3] = {};
    for (auto _ : state) {
        double total = 0;
        for (size_t s = 0; s < 3; ++s) {
            std::vector<uint32_t> all(kSizes[s]);
            for (uint32_t i = 0; i < kSizes[s]; ++i) all[i] = i;
            for (uint32_t round = 0; round < kWorkFiles / kSizes[s]; ++round) {
                auto start = Clock::now();
                os::ComPtr<CBtSeedFileInfo> info = Parse(paths[s]);
                const double parsed = Seconds(Clock::now() - start);
                start = Clock::now();
                BuildAndUnload(&manager, info.Get(), all);
                const double built = Seconds(Clock::now() - start);
                start = Clock::now();
                info = nullptr;  // the information's release is part of the parse
                parse[s] += parsed + Seconds(Clock::now() - start);
                build[s] += built;
                total += parsed + built;
                record[s] += Record(kSizes[s]);
            }
        }
        state.SetIterationTime(total);
    }
    const double files = double(state.iterations()) * kWorkFiles;
    for (size_t s = 0; s < 3; ++s) {
        const std::string size = std::to_string(kSizes[s]);
        state.counters["parse_us_per_file_" + size] = parse[s] * 1e6 / files;
        state.counters["build_us_per_file_" + size] = build[s] * 1e6 / files;
        state.counters["record_us_per_file_" + size] = record[s] * 1e6 / files;
    }
    state.counters["parse_ratio"] = parse[2] / parse[0];
    state.counters["build_ratio"] = build[2] / build[0];
    state.counters["record_ratio"] = record[2] / record[0];
    state.counters["parse_beyond_record_ratio"] = (parse[2] - record[2]) / (parse[0] - record[0]);
    state.SetLabel(oneName ? "one name" : "distinct names");
}

}  // namespace

BENCHMARK(BM_TorrentScale)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
