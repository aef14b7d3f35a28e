// The test-control API. Every function takes the engine's lock for its own work
// only; the crash thread calls the kernel's call-back without it.
#include <algorithm>
#include <cstring>

#include "Engine.h"

using te::Engine;
using te::Task;

namespace {

std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(Engine::Get().mutex); }

Task* FindTask(te_task_id id) { return Engine::Get().FindTask(id); }

uint32_t CopyOut(const std::string& text, char* buffer, uint32_t capacity) {
    if (buffer && capacity > 0) {
        const size_t n = std::min<size_t>(text.size(), capacity - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return uint32_t(text.size());
}

// Waits for a finished or running crash thread. The lock must not be held: the
// thread takes it at its end.
void JoinCrashThread() {
    Engine& e = Engine::Get();
    std::thread thread;
    {
        auto lock = Lock();
        thread = std::move(e.crashThread);
    }
    if (thread.joinable()) thread.join();
}

}  // namespace

TE_API void te_ctl_reset(void) {
    JoinCrashThread();
    auto lock = Lock();
    Engine::Get().ResetLocked();
}

TE_API void te_ctl_set_default_pending_polls(uint32_t polls) {
    auto lock = Lock();
    Engine::Get().defaultPendingPolls = polls;
}
TE_API void te_ctl_set_pending_polls(const char* submit_function, uint32_t polls) {
    if (!submit_function) return;
    auto lock = Lock();
    Engine::Get().pendingPolls[submit_function] = polls;
}
TE_API void te_ctl_push_result(const char* function, te_result result) {
    if (!function) return;
    auto lock = Lock();
    Engine::Get().pushed[function].push_back(result);
}
TE_API void te_ctl_set_answer_values(const char* query_function, const uint64_t* values, uint32_t count) {
    if (!query_function) return;
    auto lock = Lock();
    Engine::Get().values[query_function].assign(values, values + (values ? count : 0));
}
TE_API void te_ctl_set_answer_bytes(const char* query_function, const void* bytes, uint32_t size) {
    if (!query_function) return;
    auto lock = Lock();
    const auto* p = static_cast<const uint8_t*>(bytes);
    Engine::Get().bytes[query_function].assign(p, p + (p ? size : 0));
}
TE_API void te_ctl_set_answer_text(const char* query_function, uint32_t position, const te_char* text,
                                   uint32_t length) {
    if (!query_function) return;
    auto lock = Lock();
    Engine::Get().texts[query_function][position] = text ? std::u16string(text, length) : std::u16string();
}

TE_API uint32_t te_ctl_task_count(void) {
    auto lock = Lock();
    return uint32_t(Engine::Get().tasks.size());
}
TE_API te_task_id te_ctl_last_task_id(void) {
    auto lock = Lock();
    return Engine::Get().nextTaskId - 1;
}
TE_API int te_ctl_task_exists(te_task_id task) {
    auto lock = Lock();
    return FindTask(task) ? 1 : 0;
}
TE_API int32_t te_ctl_task_state(te_task_id task) {
    auto lock = Lock();
    const Task* t = FindTask(task);
    return t ? t->state : TE_ERROR_NO_TASK;
}
TE_API void te_ctl_set_task_state(te_task_id task, int32_t state) {
    auto lock = Lock();
    if (Task* t = FindTask(task)) t->state = state;
}
TE_API void te_ctl_set_task_progress(te_task_id task, uint64_t file_size, uint64_t received, uint64_t sent) {
    auto lock = Lock();
    if (Task* t = FindTask(task)) {
        t->fileSize = file_size;
        t->received = std::min(received, file_size);
        t->sent = sent;
        if (received > 0) t->fileCreated = 1;
    }
}
TE_API void te_ctl_set_task_failure(te_task_id task, uint32_t failure_code) {
    auto lock = Lock();
    if (Task* t = FindTask(task)) {
        t->state = TE_TASK_STATE_FAILED;
        t->failureCode = failure_code;
    }
}
TE_API void te_ctl_set_task_ids(te_task_id task, const uint8_t* cid, const uint8_t* gcid) {
    auto lock = Lock();
    Task* t = FindTask(task);
    if (!t) return;
    t->hasCid = cid != nullptr;
    if (cid) std::memcpy(t->cid.data(), cid, 20);
    t->hasGcid = gcid != nullptr;
    if (gcid) std::memcpy(t->gcid.data(), gcid, 20);
}
TE_API void te_ctl_set_task_name(te_task_id task, const te_char* name, uint32_t length) {
    auto lock = Lock();
    if (Task* t = FindTask(task)) t->name = name ? std::u16string(name, length) : std::u16string();
}
TE_API void te_ctl_set_task_blocks(te_task_id task, const te_channel_entry* blocks, uint32_t count) {
    auto lock = Lock();
    if (Task* t = FindTask(task)) t->blocks.assign(blocks, blocks + (blocks ? count : 0));
}
TE_API void te_ctl_set_task_byte_counts(te_task_id task, const te_byte_count_entry* entries, uint32_t count) {
    auto lock = Lock();
    if (Task* t = FindTask(task)) t->byteCounts.assign(entries, entries + (entries ? count : 0));
}
TE_API void te_ctl_set_task_vip_entries(te_task_id task, const te_vip_resource_entry* entries, uint32_t count) {
    auto lock = Lock();
    if (Task* t = FindTask(task)) t->vip.assign(entries, entries + (entries ? count : 0));
}
TE_API void te_ctl_set_task_stats(te_task_id task, const uint32_t stats[7]) {
    auto lock = Lock();
    if (Task* t = FindTask(task); t && stats) std::copy(stats, stats + 7, t->stats);
}
TE_API void te_ctl_set_task_channel_flags(te_task_id task, uint32_t first, uint32_t second) {
    auto lock = Lock();
    if (Task* t = FindTask(task)) {
        t->flagFirst = first;
        t->flagSecond = second;
    }
}
TE_API void te_ctl_set_task_mask(te_task_id task, uint64_t mask) {
    auto lock = Lock();
    if (Task* t = FindTask(task)) t->mask = mask;
}
TE_API void te_ctl_set_bt_file(te_task_id task, uint32_t primitive_index, uint32_t state, uint64_t file_size,
                               uint64_t received) {
    auto lock = Lock();
    if (Task* t = FindTask(task)) t->files[primitive_index] = te::BtFile{state, file_size, received};
}
TE_API void te_ctl_enable_progress(uint64_t bytes_per_query) {
    auto lock = Lock();
    Engine::Get().progressStep = bytes_per_query;
}
TE_API void te_ctl_set_global_info(const te_global_info* info) {
    auto lock = Lock();
    Engine::Get().global = info ? *info : te_global_info{};
}
TE_API void te_ctl_set_engine_tick(uint32_t tick) {
    auto lock = Lock();
    Engine::Get().engineTick = tick;
}

TE_API int te_ctl_crash(uint32_t value) {
    Engine& e = Engine::Get();
    {
        auto lock = Lock();
        if (!e.callback || e.crashRunning) return 0;
    }
    JoinCrashThread();
    auto lock = Lock();
    if (!e.callback || e.crashRunning) return 0;
    e.crashRunning = true;
    e.crashDone = false;
    const te_state_callback callback = e.callback;
    e.crashThread = std::thread([&e, callback, value] {
        // The call-back blocks until the kernel has decided: never under the lock.
        uint8_t restart = 0;
        callback(0, value, &restart);
        if (restart == 1) {
            uint8_t unused = 0;
            callback(1, value, &unused);
        }
        std::lock_guard<std::mutex> done(e.mutex);
        e.lastRestart = restart;
        e.crashRunning = false;
        e.crashDone = true;
    });
    return 1;
}
TE_API int te_ctl_crash_done(void) {
    auto lock = Lock();
    return Engine::Get().crashDone ? 1 : 0;
}
TE_API int32_t te_ctl_last_restart_answer(void) {
    auto lock = Lock();
    return Engine::Get().lastRestart;
}

TE_API uint32_t te_ctl_call_count(const char* function) {
    if (!function) return 0;
    auto lock = Lock();
    const auto& counts = Engine::Get().callCounts;
    auto it = counts.find(function);
    return it == counts.end() ? 0 : it->second;
}
TE_API uint32_t te_ctl_log_size(void) {
    auto lock = Lock();
    return uint32_t(Engine::Get().log.size());
}
TE_API uint32_t te_ctl_log_entry(uint32_t index, char* buffer, uint32_t capacity) {
    auto lock = Lock();
    const auto& log = Engine::Get().log;
    return index < log.size() ? CopyOut(log[index], buffer, capacity) : CopyOut(std::string(), buffer, capacity);
}
TE_API uint32_t te_ctl_last_call(const char* function, char* buffer, uint32_t capacity) {
    auto lock = Lock();
    const auto& calls = Engine::Get().lastCalls;
    auto it = function ? calls.find(function) : calls.end();
    return CopyOut(it == calls.end() ? std::string() : it->second, buffer, capacity);
}
TE_API void te_ctl_clear_log(void) {
    auto lock = Lock();
    Engine& e = Engine::Get();
    e.log.clear();
    e.callCounts.clear();
    e.lastCalls.clear();
}

TE_API uint32_t te_ctl_live_count(uint32_t kind) {
    if (kind >= TE_CTL_LIVE_KIND_COUNT) return 0;
    auto lock = Lock();
    return uint32_t(Engine::Get().live[kind].size());
}
TE_API uint32_t te_ctl_live_total(void) {
    auto lock = Lock();
    size_t total = 0;
    for (const auto& set : Engine::Get().live) total += set.size();
    return uint32_t(total);
}
TE_API uint32_t te_ctl_bad_release_count(void) {
    auto lock = Lock();
    return Engine::Get().badReleases;
}
