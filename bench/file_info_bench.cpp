// BuildFileInfoList over a torrent of 100,000 engine file records against a bare
// loop that copies the same records' paths and names into strings, measured in
// the same run; the records take about 400 MB, as the engine's format has it.
// Reports "ratio" = list time / bare time: what the per-file objects and the list
// cost above the text copies they cannot avoid.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "platform/text/Text.h"
#include "task/file/FileInfoList.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr uint32_t kRecords = 100000;

std::vector<te_file_record> MakeRecords() {
    std::vector<te_file_record> records(kRecords);
    for (uint32_t i = 0; i < kRecords; ++i) {
        te_file_record& r = records[i];
        r.size = 1000 + i;
        const std::u16string path = u"album/disc " + os::FromUtf8(std::to_string(i / 20));
        const std::u16string name = u"track " + os::FromUtf8(std::to_string(i)) + u".flac";
        r.path_length = uint32_t(path.size());
        std::copy(path.begin(), path.end(), r.path);
        r.name_length = uint32_t(name.size());
        std::copy(name.begin(), name.end(), r.name);
    }
    return records;
}

// The texts alone, as any list of the records must copy them.
double CopyBare(const std::vector<te_file_record>& records, size_t* pChars) {
    const auto start = Clock::now();
    std::vector<std::u16string> texts;
    texts.reserve(2 * records.size());
    uint64_t offset = 0;
    for (const te_file_record& r : records) {
        texts.emplace_back(r.path, std::min<uint32_t>(r.path_length, 1024));
        texts.emplace_back(r.name, std::min<uint32_t>(r.name_length, 1024));
        offset += r.size;
    }
    benchmark::DoNotOptimize(offset);
    *pChars = texts.size();
    return Seconds(Clock::now() - start);
}

void BM_BuildFileInfoList(benchmark::State& state) {
    const std::vector<te_file_record> records = MakeRecords();
    double list = 0;
    double bare = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        os::ComPtr<IFileInfoList> built;
        if (BuildFileInfoList(records.data(), kRecords, built.Put()) != S_OK) std::abort();
        uint32_t count = 0;
        if (built->GetCount(&count) != S_OK || count != kRecords) std::abort();
        built = nullptr;  // the list's release is part of its cost
        const double s = Seconds(Clock::now() - start);
        size_t chars = 0;
        bare += CopyBare(records, &chars);
        benchmark::DoNotOptimize(chars);
        state.SetIterationTime(s);
        list += s;
    }
    const double iterations = double(state.iterations());
    state.counters["list_ms"] = list * 1000 / iterations;
    state.counters["bare_ms"] = bare * 1000 / iterations;
    state.counters["ratio"] = list / bare;
    state.SetItemsProcessed(int64_t{kRecords} * state.iterations());
}

}  // namespace

BENCHMARK(BM_BuildFileInfoList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
