// Pinyin initials of 100,000 names, mixed GB2312 and ASCII, through
// GetPinyinInitials against a bare per-byte lookup in a 256-entry table over the
// same bytes into the same kind of string. "ratio" is the median of
// kernel time / bare time.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "foundation/PinyinInitials.h"

using namespace zk::bench;

namespace {

constexpr int kNames = 100000;

// Names of 4 to 12 parts, each a GB2312 character of either level or an ASCII
// letter, digit or separator, about half of them Chinese.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::mt19937 random(57);
        std::uniform_int_distribution<int> parts(4, 12), kind(0, 3), area(0xB0, 0xF7),
            position(0xA1, 0xFE), ascii(0x20, 0x7E);
        std::vector<std::string> out(kNames);
        for (std::string& name : out) {
            for (int n = parts(random); n > 0; --n) {
                if (kind(random) < 2) {
                    name.push_back(static_cast<char>(area(random)));
                    name.push_back(static_cast<char>(position(random)));
                } else {
                    name.push_back(static_cast<char>(ascii(random)));
                }
            }
        }
        return out;
    }();
    return names;
}

void BM_PinyinInitials(benchmark::State& state) {
    const auto& names = Names();
    std::array<char, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<char>(i < 0x80 ? i : 'A' + i % 26);
    MedianRatio ratio;
    std::string out;
    for (auto _ : state) {
        const double kernelSeconds = ThreadSecondsOf([&] {
            for (const std::string& name : names) {
                zk::win32::GetPinyinInitials(name.c_str(), &out);
                benchmark::DoNotOptimize(out.data());
            }
        });
        const double bareSeconds = ThreadSecondsOf([&] {
            for (const std::string& name : names) {
                out.clear();
                for (const char* p = name.c_str(); *p; ++p)
                    out.push_back(table[static_cast<uint8_t>(*p)]);
                benchmark::DoNotOptimize(out.data());
            }
        });
        ratio.Add(state, kernelSeconds, bareSeconds);
    }
    ratio.Report(state, "name", kNames);
}

}  // namespace

BENCHMARK(BM_PinyinInitials)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
