// CBtSeedFileInfo of a 16,384-file torrent against the bare engine parse and
// release of the same file, measured in the same run.
// Reports "ratio" = (parse + info + release) time / (parse + release) time: what
// the information object, its file list and its tracker texts add to the parse.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "BenchFixtures.h"
#include "TorrentText.h"
#include "engine/EngineResultSet.h"
#include "family/bt/torrent/BtSeedFileInfo.h"
#include "foundation/PathUtil.h"
#include "platform/file/File.h"

using namespace ZkTorvane;

namespace {

using zk::bench::Clock;
using zk::bench::Seconds;
using CSeedFileRecord =
    CEngineResultSet<te_seed_file_info, &EngineFunctionTable::release_seed_file_info_u>;
constexpr uint32_t kFiles = 16384;

std::string Torrent() {
    return zk::bench::AlbumTorrent(kFiles, [](std::string* t, uint32_t i) {
        zk::bench::AppendBencodedText(t, "disc " + std::to_string(i / 20));
        zk::bench::AppendBencodedText(t, "track " + std::to_string(i) + ".flac");
    });
}

void Parse(const std::u16string& path, CSeedFileRecord* record) {
    if (CallEngine<&EngineFunctionTable::parse_seed_file_u>(
            path.data(), static_cast<uint32_t>(path.size()), record->Put()) != TE_OK) {
        std::abort();
    }
}

void BM_SeedFileInfo(benchmark::State& state) {
    if (!CDownloadInterface::Load()) std::abort();
    const te_proxy_record config{};
    if (CDownloadInterface::Functions().init_u(&config) != TE_OK) std::abort();
    std::u16string path;
    zk::win32::GetModuleFolder(&path);
    path += u"/seed_file_info_bench.torrent";
    if (!os::WriteFile(path, Torrent())) std::abort();
    double info = 0;
    double bare = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        {
            CSeedFileRecord record;
            Parse(path, &record);
            os::ComPtr<CBtSeedFileInfo> built;
            if (CBtSeedFileInfo::CreateFromRecord(record.Get(), &built) != S_OK) std::abort();
            record.Reset();
            built = nullptr;  // the release is part of its cost
        }
        const double s = Seconds(Clock::now() - start);
        start = Clock::now();
        {
            CSeedFileRecord record;
            Parse(path, &record);
        }
        const double b = Seconds(Clock::now() - start);
        bare += b;
        state.SetIterationTime(s);
        info += s;
        ratios.push_back(s / b);
    }
    (void)os::DeleteFile(path);
    const double iterations = double(state.iterations());
    state.counters["info_ms"] = info * 1000 / iterations;
    state.counters["bare_ms"] = bare * 1000 / iterations;
    state.counters["ratio"] = zk::bench::Median(ratios);
}

}  // namespace

BENCHMARK(BM_SeedFileInfo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
