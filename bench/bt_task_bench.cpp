// One BitTorrent task of 100,000 files: BuildBtTask, RefreshFileListInfo of one
// engine answer, SetDownloadFile toggling half the files and
// FindFileByPrimitiveIndex of every file (each find hinted by the last, as the
// refresh finds its records), each against a bare loop over the same records in
// the same run. Reports "ratio" = kernel time / bare time, the median over the
// iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AlbumSeedInfo.h"
#include "BenchFixtures.h"
#include "engine/DownloadInterfaceQueryClass.h"
#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/file/BtFile.h"
#include "family/bt/torrent/BtSeedFileInterfaces.h"
#include "task/basic/TaskBasic.h"
#include "task/file/FileInfo.h"
#include "task/file/FileInfoList.h"
#include "testing/QuietTaskManager.h"

using namespace ZkTorvane;
using zk::bench::Clock;
using zk::bench::Seconds;

namespace {

// Each iteration builds a fresh 100,000-file task and an equal vector of plain records, then times
// one operation on both. The benchmark argument picks the operation, and setup for it stays
// outside the measured span. Both sides read the same seed info. For the refresh, both read answer
// blocks of one layout, which Answer lays out by hand. The timed functions return seconds, which
// the two lambdas in BM_BtTask hand to the comparison helper.
constexpr uint32_t kFiles = 100000;

// The task and its unloading as the keeper does it.
struct Task {
    os::ComPtr<CBtTask> task;
    // The basic part gets its own reference first, because it is still called after the task
    // pointer has been dropped. An empty Task returns early, as there is nothing to unload.
    ~Task() {
        if (!task) return;
        os::ComPtr<CTaskBasic> basic(task->GetTaskBasic());
        task->SetExtra(nullptr);
        task = nullptr;
        basic->SetTaskObject(nullptr);
    }
};

// Only the BuildBtTask call is timed. The list selecting every index is filled before the clock
// starts, and it stays alive until the call has returned.
double Build(ITaskManagerServices* manager, IBtSeedFileInfo* info, Task* out) {
    BtTaskCreation source;
    source.seedFile = u"/t/album.torrent";
    source.info = info;
    source.saveFolder = u"/d/";
    source.name = u"Album";
    std::vector<uint32_t> all(kFiles);
    for (uint32_t i = 0; i < kFiles; ++i) all[i] = i;
    source.selected = all;
    const auto start = Clock::now();
    if (FAILED(CBtTask::BuildBtTask({manager, nullptr}, source, NoEngineTask, &out->task)))
        std::abort();
    return Seconds(Clock::now() - start);
}

// BareBuild sets primitive to the record's position, so the vector is sorted by it, as the binary
// search in the find case requires. selected starts at 1 to match a build that selects every file.
struct PlainFile {
    std::u16string path;
    std::u16string name;
    uint64_t size = 0;
    uint32_t primitive = 0;
    uint32_t selected = 1;
};

// The bare build: every record's fields read once into plain values.
double BareBuild(IBtSeedFileInfo* info, std::vector<PlainFile>* files) {
    const auto start = Clock::now();
    os::ComPtr<IFileInfoList> list;
    (void)info->GetFileList(list.Put());
    files->assign(kFiles, {});
    for (uint32_t i = 0; i < kFiles; ++i) {
        os::ComPtr<IFileInfo> item;
        (void)list->GetItem(i, item.Put());
        os::BSTR text = nullptr;
        (void)item->GetName(&text);
        (*files)[i].name = text;
        // The assignment above copied the characters, so the string can be freed here. The pointer
        // is then cleared before it is reused for the path.
        os::SysFreeString(text);
        text = nullptr;
        (void)item->GetPath(&text);
        (*files)[i].path = text;
        os::SysFreeString(text);
        (void)item->GetSize(&(*files)[i].size);
        (*files)[i].primitive = i;
    }
    // The elapsed time is computed before the list's reference is released, so that release is not
    // counted, while each item's release inside the loop is.
    return Seconds(Clock::now() - start);
}

// One engine answer with a record per file (received grows by step).
std::vector<uint8_t> Answer(uint64_t step) {
    // The block holds the info struct, then one 4-byte offset per file, then the file records.
    // Offsets count from the start of the block, so file 2's record lies at records + 2 *
    // sizeof(te_bt_file_info).
    const size_t offsets = sizeof(te_bt_task_info);
    const size_t records = offsets + kFiles * sizeof(uint32_t);
    std::vector<uint8_t> block(records + kFiles * sizeof(te_bt_file_info));
    te_bt_task_info info{};
    info.header.length = static_cast<uint32_t>(block.size());
    info.header.mask = 0x7;
    info.state = TE_TASK_STATE_DOWNLOADING;
    info.file_record_count = kFiles;
    info.file_record_offset = static_cast<uint32_t>(offsets);
    std::memcpy(block.data(), &info, sizeof info);
    for (uint32_t i = 0; i < kFiles; ++i) {
        te_bt_file_info file{};
        file.header.length = sizeof file;
        // The tick field carries the file's index, and BareRefresh uses it to find the plain
        // record to update.
        file.header.tick = i;
        file.header.mask = 0x3;
        file.state = 1;
        // Values differ between neighbouring files and repeat every seven: with step 3, file 0
        // gets 3, file 6 gets 21 and file 7 gets 3 again.
        file.received = step * (i % 7 + 1);
        const auto at = static_cast<uint32_t>(records + i * sizeof file);
        std::memcpy(block.data() + offsets + i * sizeof(uint32_t), &at, sizeof at);
        std::memcpy(block.data() + at, &file, sizeof file);
    }
    return block;
}

// The processor works directly on the vector's bytes, so the vector must outlive the attachment.
// It is detached after the clock has been read, and the vector keeps ownership of the block.
double Refresh(CBtTaskExtra* extra, std::vector<uint8_t>* answer) {
    CBtTaskResultInfoProcesser processor;
    processor.Attach(answer->data());
    const auto start = Clock::now();
    (void)extra->RefreshFileListInfo(0, &processor);
    const double seconds = Seconds(Clock::now() - start);
    processor.Detach();
    return seconds;
}

// The bare refresh: each record's primitive index, state and size read once.
double BareRefresh(const std::vector<uint8_t>& answer, std::vector<PlainFile>* files) {
    const auto start = Clock::now();
    te_bt_task_info info;
    std::memcpy(&info, answer.data(), sizeof info);
    for (uint32_t i = 0; i < info.file_record_count; ++i) {
        uint32_t at = 0;
        // Offsets and records are copied out with memcpy because the block is a plain byte buffer.
        std::memcpy(&at, answer.data() + info.file_record_offset + 4 * size_t(i), 4);
        te_bt_file_info file;
        std::memcpy(&file, answer.data() + at, sizeof file);
        // The index comes from the answer and is not range-checked, so files must already hold a
        // record for every index that Answer writes.
        PlainFile& plain = (*files)[file.header.tick];
        // The size from the seed is already here, so received replaces it only when larger.
        plain.size = std::max(plain.size, file.received);
        plain.selected = file.state + 1;
    }
    benchmark::DoNotOptimize(files->data());
    return Seconds(Clock::now() - start);
}

void BM_BtTask(benchmark::State& state) {
    if (!CDownloadInterface::Load()) std::abort();
    CQuietTaskManager manager;
    os::ComPtr<zk::bench::AlbumSeedInfo> info =
        os::ComObject<zk::bench::AlbumSeedInfo>::Create(kFiles);
    // Arguments 0, 1 and 2 mean build, refresh and select; any other value falls through to find,
    // in the label and in both lambdas.
    const std::string part = state.range(0) == 0   ? "build"
                             : state.range(0) == 1 ? "refresh"
                             : state.range(0) == 2 ? "select"
                                                   : "find";
    uint64_t round = 0;
    zk::bench::CompareKernelToBare(
        state, "file", static_cast<int>(kFiles),
        [&] {
            // The task is rebuilt on each call, so no case sees changes left by an earlier one.
            // Its unloading happens after the returned time has been computed.
            Task task;
            const double build = Build(&manager, info.Get(), &task);
            if (state.range(0) == 0) return build;
            CBtTask* bt = task.task.Get();
            if (state.range(0) == 1) {
                std::vector<uint8_t> answer = Answer(++round);
                return Refresh(bt->GetBtExtra(), &answer);
            }
            if (state.range(0) == 2) {
                // The list holds the 50,000 even indices. The build selected all files, and the
                // bare side likewise ends with even files at 1 and odd files at 0.
                std::vector<uint32_t> even;
                for (uint32_t i = 0; i < kFiles; i += 2) even.push_back(i);
                const auto start = Clock::now();
                if (FAILED(bt->SetDownloadFile(even.data(), static_cast<uint32_t>(even.size()))))
                    std::abort();
                return Seconds(Clock::now() - start);
            }
            const auto start = Clock::now();
            uint32_t hint = 0;
            uint64_t sum = 0;
            for (uint32_t key = 0; key < kFiles; ++key) {
                // Adding 1 points the hint at the next key's expected position: key 5 found at
                // index 5 gives hint 6 for key 6.
                hint = bt->FindFileByPrimitiveIndex(key, hint, hint) + 1;
                sum += hint;
            }
            benchmark::DoNotOptimize(sum);
            return Seconds(Clock::now() - start);
        },
        [&] {
            std::vector<PlainFile> files;
            const double build = BareBuild(info.Get(), &files);
            if (state.range(0) == 0) return build;
            // round is read without being raised, so the answer has the step of the latest kernel
            // refresh. It is built before BareRefresh starts its clock.
            if (state.range(0) == 1) return BareRefresh(Answer(round), &files);
            const auto start = Clock::now();
            if (state.range(0) == 2) {
                for (uint32_t i = 0; i < kFiles; ++i) files[i].selected = (i % 2 == 0) ? 1 : 0;
                benchmark::DoNotOptimize(files.data());
                return Seconds(Clock::now() - start);
            }
            // The same hinted step: the hint's file when it is the one, else a
            // binary search.
            uint32_t hint = 0;
            // Needs 64 bits: adding 1 to 100,000 gives 5,000,050,000, more than a uint32_t can
            // hold.
            uint64_t sum = 0;
            for (uint32_t key = 0; key < kFiles; ++key) {
                if (hint >= files.size() || files[hint].primitive != key) {
                    const auto it = std::lower_bound(
                        files.begin(), files.end(), key,
                        [](const PlainFile& f, uint32_t k) { return f.primitive < k; });
                    hint = static_cast<uint32_t>(it - files.begin());
                }
                // The increment comes before the add, as on the kernel side. Since primitive
                // equals position, the hint already matches the next key and the binary search is
                // not entered.
                sum += ++hint;
            }
            benchmark::DoNotOptimize(sum);
            return Seconds(Clock::now() - start);
        });
    state.SetLabel(part);
}

}  // namespace

// The range 0 to 3 registers one run for each of the four operations.
BENCHMARK(BM_BtTask)->DenseRange(0, 3)->UseManualTime()->Iterations(5)->Unit(
    benchmark::kMillisecond);
BENCHMARK_MAIN();
