// An engine recovery with 1,000 started P2SP tasks in use and every setting
// recorded (1,000 protected process names, 1,000 forbidden pipes): the
// recovered message through the kernel's window procedure (the listeners'
// events, the settings' replay, the families' options, every task in use
// letting its lost engine task go); against the bare engine calls of the same
// replay: each recorded setting's call, the protected names in one list, the
// pipes one by one, the hub proxy and the client. The tasks are started again
// between iterations, outside both times. Reports "ratio" = kernel time / bare
// time, the median of the per-iteration ratios, each side the thread's
// processor time (the engine stand-in answers on this thread).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "StartedP2spTask.h"
#include "engine/DownloadInterface.h"
#include "family/p2sp/P2spTask.h"
#include "kernel/events/KernelTestSupport.h"
#include "kernel/torvane/Torvane.h"
#include "platform/text/Text.h"
#include "testing/EngineControl.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kTasks = 1000;
constexpr int kNames = 1000;
constexpr int kPipes = 1000;

// Ends the benchmark with what failed.
void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "engine_recovery_bench: %s\n", what);
    std::abort();
}

std::u16string Numbered(const char16_t* stem, int i) {
    return stem + os::FromUtf8(std::to_string(i));
}

// Every setting the kernel replays, recorded once.
void RecordEverySetting(CTorvane* kernel) {
    Require(kernel->SetProductVersion(u"7.1") == S_OK, "product version");
    Require(kernel->SetProductFlag(1) == S_OK, "product flag");
    Require(kernel->SetPartnerId(u"partner") == S_OK, "partner id");
    Require(kernel->SetListenPort(1, 2) == S_OK, "listen ports");
    Require(kernel->EnableDht(true) == S_OK && kernel->EnableUpnp(true) == S_OK, "switches");
    Require(kernel->SetHubProxy(nullptr) == S_OK, "hub proxy");
    Require(kernel->SetCurrentLanguage(u"en") == S_OK, "language");
    Require(kernel->SetSpeedLimitMode(1) == S_OK, "speed limit mode");
    Require(kernel->SetDownloadSpeedLimit(4096) == S_OK, "download limit");
    Require(kernel->SetUploadSpeedLimit(4096) == S_OK, "upload limit");
    Require(kernel->SetFileSystemBufferSize(1) == S_OK, "buffer size");
    Require(kernel->SetFileSystemFlushBufferSize(1) == S_OK, "flush buffer size");
    Require(kernel->SetHalfOpenConnectionLimit(1) == S_OK, "half-open limit");
    Require(kernel->SetConnectionLimit(1) == S_OK, "connection limit");
    Require(kernel->SetUserInfo(u"alice", u"1001", u"pw") == S_OK, "user");
    Require(kernel->EnableCommonP2sChannel(false) == S_OK, "P2S channel");
    Require(kernel->EnableCommonP2pChannel(false) == S_OK, "P2P channel");
    Require(kernel->SetJumpKey(u"key") == S_OK, "jump key");
    Require(kernel->SetApplicationSpeedLimit(0, 1, 1, true, 0, nullptr) == S_OK,
            "application limit");
    Require(kernel->SetLanUserCount(2) == S_OK, "LAN user count");
    for (int i = 0; i < kNames; ++i)
        Require(kernel->AddSpeedProtectProcess(Numbered(u"p", i).c_str(), i % 5) == S_OK,
                "protected name");
    for (int i = 0; i < kPipes; ++i)
        Require(kernel->ForbidPipe(i / 256, i % 256, true) == S_OK, "forbidden pipe");
}

// The replay's engine calls, made alone.
void BareReplay(const std::vector<std::vector<const te_char*>>& names) {
    const std::string version = "7.1";
    const std::string partner = "partner";
    const std::u16string language = u"en";
    (void)CallEngine<&EngineFunctionTable::set_product_version>(version.data(),
                                                                uint32_t(version.size()));
    (void)CallEngine<&EngineFunctionTable::set_product_flag>(1u);
    (void)CallEngine<&EngineFunctionTable::set_partner_id>(partner.data(),
                                                           uint32_t(partner.size()));
    (void)CallEngine<&EngineFunctionTable::set_listen_port>(uint16_t(1), uint16_t(2));
    (void)CallEngine<&EngineFunctionTable::set_dht_switch>(1u);
    (void)CallEngine<&EngineFunctionTable::set_upnp_switch>(1u);
    te_proxy_record record{};
    (void)CallEngine<&EngineFunctionTable::set_hub_proxy_u>(&record);
    (void)CallEngine<&EngineFunctionTable::register_client>();
    (void)CallEngine<&EngineFunctionTable::set_cur_language_u>(language.data(),
                                                               uint32_t(language.size()));
    (void)CallEngine<&EngineFunctionTable::set_speed_limit_mode>(1u);
    (void)CallEngine<&EngineFunctionTable::set_speed_limit>(4u);
    (void)CallEngine<&EngineFunctionTable::set_upload_speed_limit>(4096u);
    (void)CallEngine<&EngineFunctionTable::set_zk_file_system_bufsize>(1u);
    (void)CallEngine<&EngineFunctionTable::set_zk_file_system_flush_bufsize>(1u);
    (void)CallEngine<&EngineFunctionTable::set_syn_connection_limit>(1u);
    (void)CallEngine<&EngineFunctionTable::set_global_connection_limit>(1u);
    (void)CallEngine<&EngineFunctionTable::set_channel_switch>(0u, 0u);
    (void)CallEngine<&EngineFunctionTable::set_channel_switch>(1u, 0u);
    (void)CallEngine<&EngineFunctionTable::set_over_story_application>(101u, 1u, 1u);
    for (uint32_t kind = 0; kind < names.size(); ++kind)
        (void)CallEngine<&EngineFunctionTable::add_process_to_protected_process_list>(
            names[kind].data(), uint32_t(names[kind].size()), kind);
    (void)CallEngine<&EngineFunctionTable::notify_current_lan_user_count>(2u);
    for (int i = 0; i < kPipes; ++i)
        (void)CallEngine<&EngineFunctionTable::forbid_pipes>(uint8_t(i / 256), uint8_t(i % 256),
                                                             uint8_t(1));
}

void BM_EngineRecoveryWithThousandTasksAndEverySetting(benchmark::State& state) {
    zk::testing::EngineControl engine;
    Require(engine.Load() && engine.te_ctl_reset() == 1, "the engine");
    TempDir folder("zk_engine_recovery_bench_");
    std::vector<std::string> categoryLog;
    os::ComPtr<CTorvane> kernel = os::ComObject<CTorvane>::Create(
        [&categoryLog](os::IUnknown* outer, ITorvaneCategoryOwner*) {
            return std::make_unique<testing::CFakeCategoryMgr>(outer, &categoryLog, S_OK);
        });
    const std::u16string path = folder.File("");
    Require(kernel->InitializeInitially(path.c_str()) == S_OK &&
                kernel->InitializeAsync(0, nullptr, 0) == S_OK &&
                os::PumpMessages([&] { return kernel->IsAsyncInitialized(); }, 10000),
            "the kernel's start");
    RecordEverySetting(kernel.Get());

    CTaskMgr* manager = kernel->GetTaskMgrObject();
    std::vector<os::ComPtr<CP2spTask>> tasks;
    for (int i = 0; i < kTasks; ++i) tasks.push_back(StartedP2spTask(*manager, path, i));
    std::vector<std::u16string> nameTexts;
    for (int i = 0; i < kNames; ++i) nameTexts.push_back(Numbered(u"p", i));
    std::vector<std::vector<const te_char*>> names(5);
    for (int i = 0; i < kNames; ++i) names[i % 5].push_back(nameTexts[i].c_str());

    os::LRESULT result = 0;
    MedianRatio ratio;
    for (auto _ : state) {
        for (const os::ComPtr<CP2spTask>& task : tasks) {
            int32_t adopt = NoEngineTask;
            Require(task->GetEngineTask() != NoEngineTask || SUCCEEDED(task->StartTask(&adopt)),
                    "a task's new start");
            task->GetTaskBasic()->SetStatus(TS_Started);
        }
        const double kernelSeconds = ThreadSecondsOf([&] {
            (void)kernel->ProcessWindowMessage(nullptr, kernel->GetRecoveredMessage(), 0, 0,
                                               &result, 0);
        });
        const double bareSeconds = ThreadSecondsOf([&] { BareReplay(names); });
        ratio.Add(state, kernelSeconds, bareSeconds);
    }
    if (ratio.Count() != 0) ratio.Report(state, "recovery", 1);
    state.counters["tasks"] = kTasks;

    for (const os::ComPtr<CP2spTask>& task : tasks) task->DestroyEngineTask();
    tasks.clear();
    (void)kernel->Uninitialize();
}

}  // namespace

BENCHMARK(BM_EngineRecoveryWithThousandTasksAndEverySetting)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
