// The engine's whole state, under one mutex. Every exported function enters
// through a Call, which takes the lock, logs the call and hands out any scripted
// answer. The state call-back is never called while the lock is held: only the
// crash thread calls it, after letting go of the lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "transfer_engine.h"
#include "transfer_engine_control.h"

namespace te {

enum class TaskKind { P2sp, PreDownload, Bt, BtUpload, Emule, Magnet, Transfer };

struct BtFile {
    uint32_t state = 0;
    uint64_t size = 0;
    uint64_t received = 0;
};

struct Task {
    te_task_id id = TE_NO_ENGINE_TASK;
    TaskKind kind = TaskKind::P2sp;
    int32_t state = TE_TASK_STATE_STOPPED;
    bool everStarted = false;
    uint32_t failureCode = 0;
    uint64_t fileSize = 0;
    uint64_t received = 0;
    uint64_t sent = 0;
    uint32_t fileCreated = 0;
    std::array<uint8_t, 20> cid{};
    std::array<uint8_t, 20> gcid{};
    bool hasCid = false;
    bool hasGcid = false;
    std::u16string name;
    std::u16string url;
    std::vector<te_channel_entry> blocks;
    std::vector<te_byte_count_entry> byteCounts;
    std::vector<te_vip_resource_entry> vip;
    uint32_t stats[7] = {};
    uint32_t flagFirst = 0;
    uint32_t flagSecond = 0;
    uint64_t mask = ~uint64_t(0);
    std::map<uint32_t, BtFile> files;  // by primitive index
    uint32_t echo = 0;
};

// One asynchronous request, from submit to release_opt_result.
struct Operation {
    std::string submit;
    te_task_id task = TE_NO_ENGINE_TASK;
    uint32_t pendingLeft = 0;
    bool decided = false;
    te_result answer = TE_OK;
    std::vector<uint64_t> params;
    std::u16string text;
};

class Engine {
public:
    // The one engine of the process; never destroyed, so a crash thread still
    // running at exit cannot reach a dead object.
    static Engine& Get();

    std::mutex mutex;

    // Guarded by mutex:
    std::map<te_task_id, Task> tasks;
    te_task_id nextTaskId = 1;
    std::map<te_handle, Operation> operations;
    te_handle nextHandle = 1;

    uint32_t defaultPendingPolls = 1;
    std::map<std::string, uint32_t> pendingPolls;
    std::map<std::string, std::deque<te_result>> pushed;
    std::map<std::string, std::vector<uint64_t>> values;
    std::map<std::string, std::vector<uint8_t>> bytes;
    std::map<std::string, std::map<uint32_t, std::u16string>> texts;

    std::vector<std::string> log;
    std::map<std::string, uint32_t> callCounts;
    std::map<std::string, std::string> lastCalls;

    std::set<const void*> live[TE_CTL_LIVE_KIND_COUNT];
    uint32_t badReleases = 0;

    te_state_callback callback = nullptr;
    uint32_t engineTick = 1;
    uint64_t progressStep = 0;
    te_global_info global{};
    uint64_t nextSessionId = 1;

    // The proxy check of asyn_verify_proxy_u: one at a time, not handle-based.
    bool verifying = false;
    uint32_t verifyPendingLeft = 0;

    std::thread crashThread;
    bool crashRunning = false;
    bool crashDone = false;
    int32_t lastRestart = -1;

    // Helpers below REQUIRE(mutex).
    void Record(const char* name, std::string text);
    bool TakePushed(const std::string& function, te_result* result);
    Task* FindTask(te_task_id id);
    te_task_id NewTask(TaskKind kind);
    te_handle NewOperation(const std::string& submit, te_task_id task, std::vector<uint64_t> params);
    uint32_t PendingPollsFor(const std::string& submit) const;
    uint64_t Value(const std::string& function, size_t index, uint64_t fallback) const;
    const std::vector<uint8_t>* Bytes(const std::string& function) const;
    const std::u16string* Text(const std::string& function, uint32_t position) const;
    // Moves a running task on by the progress step (when progress is on).
    void Advance(Task* task);
    void AddLive(uint32_t kind, const void* object) { live[kind].insert(object); }
    // False (and counted) when the object is not live.
    bool RemoveLive(uint32_t kind, const void* object);
    void ResetLocked();

private:
    Engine() = default;
};

}  // namespace te
