// Hashing throughput through the utility functions against bare libcrypto on the
// same data in the same run: SHA-1 and MD5 over 64 MiB in memory, and the file
// content id of a 64 MiB file. Prints the ratio of each pair at the end (goal:
// within 5% of bare libcrypto).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/crypto/Digest.h"
#include "foundation/crypto/FileCid.h"
#include "platform/file/File.h"

namespace {

// Must stay a multiple of kChunk: the chunked loops feed whole pieces (64 MiB / 64 KiB = 1024) and
// have no step for a shorter last one, so a remainder would make them read past the buffer.
constexpr size_t kSize = 64u << 20;
constexpr size_t kChunk = 64u << 10;

// Built on the first call and shared by both sides of each pair. The fixed seed gives every run
// the same bytes; it must not be zero, because the shifts and xors would then yield zeros for
// ever.
const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(kSize);
        uint32_t x = 2463534242u;
        for (auto& b : d) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
        return d;
    }();
    return data;
}

// Owns the folder and its file for the life of the object; the destructor deletes the file before
// the folder that holds it.
struct TempFile {
    std::u16string folder;
    std::u16string path;
    TempFile() {
        folder = os::CreateTemporaryDirectory(u"crypto_bench").value_or(u"");
        path = folder + u"/data.bin";
        const auto& d = Data();
        os::WriteFile(path, std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
    }
    ~TempFile() {
        os::DeleteFile(path);
        os::RemoveDirectory(folder);
    }
};

const TempFile& File() {
    static const TempFile file;
    return file;
}

// Called after the timing loop, once the iteration count is final.
void SetBytes(benchmark::State& state, size_t perIteration) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * perIteration));
}

// --- one-shot digests over 64 MiB ---

void BM_Sha1_Ours(benchmark::State& state) {
    uint8_t out[20];
    for (auto _ : state) {
        benchmark::DoNotOptimize(zk::win32::Sha1Digest(Data().data(), kSize, out));
    }
    SetBytes(state, kSize);
}

void BM_Sha1_Bare(benchmark::State& state) {
    uint8_t out[20];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            EVP_Digest(Data().data(), kSize, out, nullptr, EVP_sha1(), nullptr));
    }
    SetBytes(state, kSize);
}

void BM_Md5_Ours(benchmark::State& state) {
    uint8_t out[16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(zk::win32::Md5Digest(Data().data(), kSize, out));
    }
    SetBytes(state, kSize);
}

void BM_Md5_Bare(benchmark::State& state) {
    uint8_t out[16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            EVP_Digest(Data().data(), kSize, out, nullptr, EVP_md5(), nullptr));
    }
    SetBytes(state, kSize);
}

// --- incremental SHA-1 in 64 KiB pieces, as a file hasher feeds it ---

void BM_Sha1Chunked_Ours(benchmark::State& state) {
    // One context serves every iteration: Init starts a new digest after the previous Final.
    uint8_t out[20];
    zk::win32::Sha1Context context;
    for (auto _ : state) {
        if (!context.Init()) state.SkipWithError("init");
        for (size_t at = 0; at < kSize; at += kChunk) {
            if (!context.Update(Data().data() + at, kChunk)) state.SkipWithError("update");
        }
        benchmark::DoNotOptimize(context.Final(out));
    }
    SetBytes(state, kSize);
}

void BM_Sha1Chunked_Bare(benchmark::State& state) {
    uint8_t out[20];
    // Allocated once outside the loop, so the timing covers the hashing and not the context's
    // allocation.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
        for (size_t at = 0; at < kSize; at += kChunk)
            EVP_DigestUpdate(ctx, Data().data() + at, kChunk);
        benchmark::DoNotOptimize(EVP_DigestFinal_ex(ctx, out, nullptr));
    }
    EVP_MD_CTX_free(ctx);
    SetBytes(state, kSize);
}

// --- content id of a 64 MiB file: three 20480-byte samples ---

void BM_FileCid_Ours(benchmark::State& state) {
    const std::u16string& path = File().path;
    uint8_t out[20];
    for (auto _ : state) {
        // Set again on each pass, since the call gets a pointer to it and may change it.
        uint32_t length = sizeof out;
        if (zk::win32::ComputeFileCid(path.c_str(), out, &length) != 0) state.SkipWithError("cid");
    }
    // Counts the sampled bytes, 3 * 20480 = 61440, not the file's 64 MiB, so the throughput
    // reflects what is hashed.
    SetBytes(state, 3 * zk::win32::kCidSampleSize);
}

void BM_FileCid_Bare(benchmark::State& state) {
    std::string native;
    for (char16_t c : File().path) native.push_back(static_cast<char>(c));  // the path is ASCII
    std::vector<uint8_t> buffer(zk::win32::kCidSampleSize);
    uint8_t out[20];
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state) {
        // Opening, sizing and closing belong inside the loop: ComputeFileCid is given just a path,
        // so the bare side starts from one too.
        FILE* f = std::fopen(native.c_str(), "rb");
        if (!f) {
            state.SkipWithError("open");
            // Leaves before the null handle is used; the context is still freed below.
            break;
        }
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
        // Start, one third and the last full sample. For 67108864 bytes the offsets are 0,
        // 22369621 and 67088384. A file shorter than one sample would make the last offset
        // negative.
        for (long offset : {0L, size / 3, size - static_cast<long>(buffer.size())}) {
            std::fseek(f, offset, SEEK_SET);
            if (std::fread(buffer.data(), 1, buffer.size(), f) != buffer.size())
                state.SkipWithError("read");
            EVP_DigestUpdate(ctx, buffer.data(), buffer.size());
        }
        EVP_DigestFinal_ex(ctx, out, nullptr);
        std::fclose(f);
    }
    EVP_MD_CTX_free(ctx);
    SetBytes(state, 3 * zk::win32::kCidSampleSize);
}

// Pairs are registered side by side; run with repetitions and
// --benchmark_enable_random_interleaving=true so that both see the same load.
BENCHMARK(BM_Sha1_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1Chunked_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1Chunked_Bare)->Unit(benchmark::kMillisecond);
// Both sides of a pair need the same unit, because the ratio divides times expressed in each run's
// own unit.
BENCHMARK(BM_FileCid_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileCid_Bare)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration, so the pairs can be compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // Every repetition when they are reported, else the mean of them.
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            // Medians, deviations and other aggregates are dropped, as adding them to the sums
            // would distort the average.
            if (run.run_type != Run::RT_Iteration && !mean) continue;
            // Keyed by the bare function name, so repetitions of one benchmark add up in one
            // entry, in whatever order they arrive.
            auto& t = (mean ? m_means : m_times)[run.run_name.function_name];
            t.first += run.GetAdjustedRealTime();
            t.second += 1;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        // The means serve when no single run was recorded, as when aggregates alone are reported.
        const auto& times = m_times.empty() ? m_means : m_times;
        std::printf("\nratio ours / bare libcrypto (mean real time; 1.00 = equal):\n");
        for (const auto& [name, t] : times) {
            const size_t cut = name.find("_Ours");
            if (cut == std::string::npos) continue;
            // For "BM_Sha1_Ours" cut is 7, which gives "BM_Sha1" + "_Bare" + "" here and "Sha1" as
            // the printed label.
            const std::string bare = name.substr(0, cut) + "_Bare" + name.substr(cut + 5);
            auto it = times.find(bare);
            // A partner that was filtered out or failed has no entry, so its pair is left out.
            if (it == times.end()) continue;
            const double ours = t.first / t.second;
            const double raw = it->second.first / it->second.second;
            std::printf("  %-28s %.3f\n", name.substr(3, cut - 3).c_str(), ours / raw);
        }
    }

private:
    std::map<std::string, std::pair<double, int>> m_times;
    std::map<std::string, std::pair<double, int>> m_means;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Creates the buffer and the file before any timing; otherwise the first benchmark to touch
    // them would pay for it.
    Data();
    File();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, which fills the reporter's sums.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
