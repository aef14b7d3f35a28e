// Decoding a 64 MiB gzip download through GzipDecodeFile against a bare
// gzopen/gzread/write loop over the same file, in the same run with the two
// sides interleaved (their order alternates between iterations). Each side
// writes a new target, deleted outside the timed part. Reports the ratio
// (goal: within 5% of the bare loop).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "foundation/GzipDecode.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kDecodedSize = 64u << 20;
constexpr unsigned kReadSize = 4096;  // as GzipDecodeFile reads

// Text-like bytes (words from a small list) that compress about as downloads do.
std::string Words(size_t size) {
    // The longest word has 11 bytes, so the text can pass size by at most 10 before the final
    // resize cuts it. The 16 spare bytes reserved below cover that without a reallocation.
    static const char* const kWords[] = {"download ", "kernel ", "task ",  "engine ",
                                         "resource ", "peer ",   "block ", "the ",
                                         "of ",       "a ",      "\n",     "0123456789 "};
    std::string text;
    text.reserve(size + 16);
    // A fixed non-zero start gives the same text in every run. It must not be 0, because the
    // shifts and XORs would then yield 0 forever and repeat the first word.
    uint32_t x = 2463534242u;
    while (text.size() < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        text += kWords[x % (sizeof kWords / sizeof *kWords)];
    }
    text.resize(size);
    return text;
}

// Owns the folder and the files of both sides. An empty source after construction means that the
// compressed input could not be written, and the benchmark checks for that before it decodes.
struct Files {
    std::u16string folder;
    std::u16string source;
    std::u16string ours;
    std::u16string bare;
    Files() {
        folder = os::CreateTemporaryDirectory(u"gzip_bench").value_or(u"");
        source = folder + u"/data.txt.gz";
        ours = folder + u"/ours.txt";
        bare = folder + u"/bare.txt";
        gzFile out = gzopen(os::ToUtf8(source).c_str(), "wb6");
        const std::string text = Words(kDecodedSize);
        if (!out || gzwrite(out, text.data(), static_cast<unsigned>(text.size())) <= 0 ||
            gzclose(out) != Z_OK) {
            source.clear();
        }
    }
    ~Files() {
        os::DeleteFile(source);
        os::DeleteFile(ours);
        os::DeleteFile(bare);
        os::RemoveDirectory(folder);
    }
};

const Files& TheFiles() {
    // Built on the first call and kept until the program ends, so the 64 MiB are generated and
    // compressed once for all repetitions.
    static const Files files;
    return files;
}

// The loop GzipDecodeFile wraps, with an unbuffered stdio file so that each
// chunk is one write, as there.
bool BareDecode(const std::string& source, const std::string& target, uint64_t* pDecoded) {
    gzFile in = gzopen(source.c_str(), "rb");
    if (!in) return false;
    // The x makes the open fail if the target exists, so the previous round's file must have been
    // deleted first.
    FILE* out = std::fopen(target.c_str(), "wbx");
    if (!out) {
        gzclose(in);
        return false;
    }
    std::setvbuf(out, nullptr, _IONBF, 0);
    char buffer[kReadSize];
    uint64_t decoded = 0;
    bool ok = true;
    // gzread returns 0 at the end of the data and a negative number on an error. The body tests
    // for the negative case before n is converted to an unsigned size.
    for (int n; (n = gzread(in, buffer, kReadSize)) != 0;) {
        if (n < 0 || std::fwrite(buffer, 1, static_cast<size_t>(n), out) != size_t(n)) {
            ok = false;
            break;
        }
        decoded += static_cast<uint64_t>(n);
    }
    // The close stands before the && so that it runs even when ok is already false; the same holds
    // for fclose below. A failure in either one fails the whole decode.
    ok = gzclose(in) == Z_OK && ok;
    ok = std::fclose(out) == 0 && ok;
    *pDecoded = decoded;
    return ok;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_GzipDecode64MiB(benchmark::State& state) {
    const Files& files = TheFiles();
    if (files.source.empty()) {
        state.SkipWithError("cannot write the source");
        return;
    }
    const std::string source = os::ToUtf8(files.source);
    const std::string bareTarget = os::ToUtf8(files.bare);
    double oursTime = 0;
    double bareTime = 0;
    int64_t round = 0;
    // The clock covers opening, decoding and closing. The size check catches a decode that reports
    // success but yields fewer or more bytes than were compressed.
    const auto ours = [&] {
        uint64_t decoded = 0;
        const auto start = Clock::now();
        const int result = ZkTorvane::GzipDecodeFile(files.source, files.ours, true, &decoded);
        oursTime += Seconds(Clock::now() - start);
        if (result != ZkTorvane::kGzipDecoded || decoded != kDecodedSize)
            state.SkipWithError("GzipDecodeFile failed");
        os::DeleteFile(files.ours);
    };
    const auto bare = [&] {
        uint64_t decoded = 0;
        const auto start = Clock::now();
        const bool ok = BareDecode(source, bareTarget, &decoded);
        bareTime += Seconds(Clock::now() - start);
        if (!ok || decoded != kDecodedSize) state.SkipWithError("bare loop failed");
        os::DeleteFile(files.bare);
    };
    for (auto _ : state) {
        // Even rounds run ours first and odd rounds the bare loop, so 6 iterations give each order
        // 3 times and neither side always gains from going second.
        if (round++ % 2 == 0) {
            ours();
            bare();
        } else {
            bare();
            ours();
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursTime * 1e3 / iterations;
    state.counters["bare_ms"] = bareTime * 1e3 / iterations;
    // Total decoded size over total time: 6 iterations taking 1.2 s together would give 64 * 6 /
    // 1.2 = 320.
    state.counters["MiB_per_s"] = 64.0 * iterations / oursTime;
    state.counters["ratio"] = oursTime / bareTime;
}
// The library's real time spans both decodes and the deletions, so the two sides have to be
// compared through the counters. Each repetition starts its sums and round at 0, and only the
// aggregates of the three are printed.
BENCHMARK(BM_GzipDecode64MiB)
    ->Iterations(6)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
