// Two torrent readings whose cost must not grow with what the reader has kept,
// each against the same amount of input that gives the reader nothing to
// search: "ratio" = time of the first torrent / time of the second.
// - RepeatedTrackers: 1,023 listed trackers (with the announce URL, the 1,024
//   the engine reads) and a million repeats of all of them, against the same
//   trackers and a million repeats of the first one (a reader that compares
//   each repeat with every tracker kept is hundreds of times slower).
// - NamesCutToOneStem: 1,500 pairs of 1,024-character names that share one
//   stem once their last two characters are cut for the numbered copy, against
//   1,500 pairs of names of the same length whose stems all differ.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "TorrentText.h"
#include "engine/EngineResultSet.h"
#include "foundation/PathUtil.h"
#include "platform/file/File.h"

using namespace ZkTorvane;

namespace {

using zk::bench::AppendBencodedText;
using zk::bench::Clock;
using zk::bench::Seconds;
using CSeedFileRecord =
    CEngineResultSet<te_seed_file_info, &EngineFunctionTable::release_seed_file_info_u>;

std::string Text(const std::string& text) {
    std::string out;
    AppendBencodedText(&out, text);
    return out;
}

// One file "a", with the tier of trackers given (keys in bencoding's order:
// "announce-list" after "announce").
std::string WithTrackers(const std::string& tier) {
    const std::string body =
        zk::bench::AlbumTorrent(1, [](std::string* t, uint32_t) { AppendBencodedText(t, "a"); });
    const size_t afterAnnounce =
        1 + Text("announce").size() + Text("http://tracker/announce").size();
    return body.substr(0, afterAnnounce) + Text("announce-list") + "ll" + tier + "ee" +
           body.substr(afterAnnounce);
}

std::string Trackers(uint32_t repeatsCycle) {
    std::string tier;
    for (uint32_t i = 0; i < 1023; ++i) tier += Text("http://t" + std::to_string(i));
    for (uint32_t i = 0; i < 1000000; ++i)
        tier += Text("http://t" + std::to_string(i % repeatsCycle));
    return WithTrackers(tier);
}

// Each name twice; sharedStem puts the two distinguishing letters last.
std::string Names(bool sharedStem) {
    constexpr uint32_t kNames = 1500;
    const std::string common(1022, 'c');
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<std::string> names;
    for (uint32_t i = 0; i < kNames; ++i) {
        const std::string tag{letters[i % 62], letters[i / 62]};
        names.push_back(sharedStem ? common + tag : tag + common);
    }
    return zk::bench::AlbumTorrent(
        2 * kNames, [&](std::string* t, uint32_t i) { AppendBencodedText(t, names[i / 2]); });
}

double ParseSeconds(const std::u16string& path) {
    const auto start = Clock::now();
    CSeedFileRecord record;
    if (CallEngine<&EngineFunctionTable::parse_seed_file_u>(
            path.data(), static_cast<uint32_t>(path.size()), record.Put()) != TE_OK)
        std::abort();
    record.Reset();
    return Seconds(Clock::now() - start);
}

void CompareReadings(benchmark::State& state, const std::string& searched,
                     const std::string& plain) {
    if (!CDownloadInterface::Load()) std::abort();
    const te_proxy_record config{};
    if (CDownloadInterface::Functions().init_u(&config) != TE_OK) std::abort();
    std::u16string folder;
    zk::win32::GetModuleFolder(&folder);
    const std::u16string searchedPath = folder + u"/torrent_repeats_a.torrent";
    const std::u16string plainPath = folder + u"/torrent_repeats_b.torrent";
    if (!os::WriteFile(searchedPath, searched) || !os::WriteFile(plainPath, plain)) std::abort();
    std::vector<double> ratios;
    for (auto _ : state) {
        const double a = ParseSeconds(searchedPath);
        const double b = ParseSeconds(plainPath);
        state.SetIterationTime(a);
        ratios.push_back(a / b);
    }
    (void)os::DeleteFile(searchedPath);
    (void)os::DeleteFile(plainPath);
    state.counters["ratio"] = zk::bench::Median(ratios);
}

void BM_RepeatedTrackers(benchmark::State& state) {
    CompareReadings(state, Trackers(1023), Trackers(1));
}

void BM_NamesCutToOneStem(benchmark::State& state) {
    CompareReadings(state, Names(true), Names(false));
}

}  // namespace

BENCHMARK(BM_RepeatedTrackers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NamesCutToOneStem)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
