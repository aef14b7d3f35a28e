// The test-control API. Every function takes the engine's lock for its own work
// only; the crash thread calls the kernel's call-back without it.
#include <algorithm>
#include <cstring>
#include <functional>

#include "EmuleData.h"
#include "Engine.h"

using te::Engine;
using te::g_mutex;
using te::Task;

namespace {

// Takes the engine's lock for the scope (a MutexLock on the one global mutex).
// Marks the process as scripting the engine: no task of it goes to the network.
#define TE_CTL_LOCK              \
    os::MutexLock lock(g_mutex); \
    Engine::Get().scripted = true

Task* FindTask(te_task_id id) REQUIRES(g_mutex) { return Engine::Get().FindTask(id); }

// Copies what fits, always ending it with a NUL, and returns the full length without the NUL so
// the caller can notice a cut: 10 bytes into a capacity of 4 store 3 bytes and the NUL and return
// 10. A capacity of 0 must stay out of the branch, as capacity - 1 would wrap to the largest
// uint32_t.
uint32_t CopyOut(const std::string& text, char* buffer, uint32_t capacity) {
    if (buffer && capacity > 0) {
        const size_t n = std::min<size_t>(text.size(), capacity - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return uint32_t(text.size());
}

// Waits up to timeoutMs for the crash thread; false (the thread kept) while it
// runs on. The lock must not be held: the thread takes it at its end.
bool JoinCrashThread(uint32_t timeoutMs) EXCLUDES(g_mutex) {
    Engine& e = Engine::Get();
    std::unique_ptr<os::Thread> thread;
    {
        TE_CTL_LOCK;
        // Moved out so that the join runs without the lock. The lock is free meanwhile, so callers
        // look at crashRunning and crashThread again before they act on a true answer.
        thread = std::move(e.crashThread);
    }
    if (!thread || thread->Join(timeoutMs)) return true;
    TE_CTL_LOCK;
    e.crashThread = std::move(thread);
    return false;
}

// Runs body as the engine's crash thread, or at once on this thread when sync.
// REQUIRES: crashRunning was set under the lock, and no crash thread is held.
int RunEngineThread(bool sync, std::function<void()> body) EXCLUDES(g_mutex) {
    // With sync the body has run to its end, EndCallbacks included, before this returns, so
    // crashRunning is already false for the caller.
    if (sync) {
        body();
        return 1;
    }
    auto thread = std::make_unique<os::Thread>();
    const bool started = thread->Start([body = std::move(body)] {
        body();
        return 0u;
    });
    TE_CTL_LOCK;
    Engine& e = Engine::Get();
    if (!started) {
        // No body will run to call EndCallbacks, so the flag is cleared here; left set, it would
        // make every later reset, crash and recovery refuse.
        e.crashRunning = false;
        return 0;
    }
    // The body may have finished by now. The thread object is kept all the same, for the next
    // JoinCrashThread to collect.
    e.crashThread = std::move(thread);
    return 1;
}

// The recovery call: code 1 to the call-back, outside the lock.
void CallRecovered(te_state_callback callback, uint32_t value) EXCLUDES(g_mutex) {
    // The call-back gets a valid place for a restart answer, but after a recovery that answer is
    // not read.
    uint8_t unused = 0;
    if (callback) callback(1, value, &unused);
}

// Runs last in a crash or recovery body, once the call-backs have returned: it lets the next crash
// or recovery start and makes te_ctl_crash_done answer 1.
void EndCallbacks() EXCLUDES(g_mutex) {
    TE_CTL_LOCK;
    Engine& e = Engine::Get();
    e.crashRunning = false;
    e.crashDone = true;
}

}  // namespace

// Answers 0, with nothing reset, when the crash thread outlasts the wait or call-backs are still
// running.
TE_API int te_ctl_reset(void) {
    if (!JoinCrashThread(TE_CTL_RESET_WAIT_MS)) return 0;
    TE_CTL_LOCK;
    Engine& e = Engine::Get();
    // A synchronous crash whose call-back resets the engine from inside itself.
    if (e.crashRunning || e.crashThread) return 0;
    e.ResetLocked();
    return 1;
}

TE_API void te_ctl_set_default_pending_polls(uint32_t polls) {
    TE_CTL_LOCK;
    Engine::Get().defaultPendingPolls = polls;
}
TE_API void te_ctl_set_pending_polls(const char* submit_function, uint32_t polls) {
    if (!submit_function) return;
    TE_CTL_LOCK;
    Engine::Get().pendingPolls[submit_function] = polls;
}
TE_API void te_ctl_push_result(const char* function, te_result result) {
    if (!function) return;
    TE_CTL_LOCK;
    // Codes add up: pushing twice for one function keeps both, each for a call of its own.
    Engine::Get().pushed[function].push_back(result);
}
TE_API void te_ctl_set_answer_values(const char* query_function, const uint64_t* values,
                                     uint32_t count) {
    if (!query_function) return;
    TE_CTL_LOCK;
    // The conditional keeps the range empty for a null pointer whatever count says, so null stores
    // an empty list instead of reading through it. The byte, block, byte count and VIP setters
    // below use the same form.
    Engine::Get().values[query_function].assign(values, values + (values ? count : 0));
}
TE_API void te_ctl_set_answer_bytes(const char* query_function, const void* bytes, uint32_t size) {
    if (!query_function) return;
    TE_CTL_LOCK;
    const auto* p = static_cast<const uint8_t*>(bytes);
    Engine::Get().bytes[query_function].assign(p, p + (p ? size : 0));
}
TE_API void te_ctl_set_answer_text(const char* query_function, uint32_t position,
                                   const te_char* text, uint32_t length) {
    if (!query_function) return;
    TE_CTL_LOCK;
    Engine::Get().texts[query_function][position] =
        text ? std::u16string(text, length) : std::u16string();
}

TE_API te_handle te_ctl_last_handle(const char* submit_function) {
    if (!submit_function) return TE_NO_HANDLE;
    TE_CTL_LOCK;
    Engine& e = Engine::Get();
    auto it = e.lastHandles.find(submit_function);
    // The remembered handle may outlive its operation, so it is handed out only while the engine
    // still holds that operation.
    return it != e.lastHandles.end() && e.operations.count(it->second) ? it->second : TE_NO_HANDLE;
}
TE_API int te_ctl_set_handle_answer(te_handle handle, te_result result) {
    TE_CTL_LOCK;
    auto& operations = Engine::Get().operations;
    auto it = operations.find(handle);
    if (it == operations.end()) return 0;
    // Marked decided so that Call::Answer returns this result without taking a scripted code. The
    // polls left are not touched: a handle with 2 left still answers pending twice before giving
    // the result.
    it->second.decided = true;
    it->second.answer = result;
    return 1;
}
TE_API int te_ctl_finish_handle(te_handle handle) {
    TE_CTL_LOCK;
    auto& operations = Engine::Get().operations;
    auto it = operations.find(handle);
    if (it == operations.end()) return 0;
    // Ends only the waiting. Unless the answer was decided before, the next query decides it,
    // taking a scripted code if there is one.
    it->second.pendingLeft = 0;
    return 1;
}

// Even a plain read like this one marks the process as scripting the engine, because the mark is
// part of taking the lock.
TE_API uint32_t te_ctl_task_count(void) {
    TE_CTL_LOCK;
    return uint32_t(Engine::Get().tasks.size());
}
TE_API te_task_id te_ctl_last_task_id(void) {
    TE_CTL_LOCK;
    // Worked out from the next id to be given, without looking whether that task still exists;
    // te_ctl_task_exists tells.
    return Engine::Get().nextTaskId - 1;
}
TE_API int te_ctl_task_exists(te_task_id task) {
    TE_CTL_LOCK;
    return FindTask(task) ? 1 : 0;
}
TE_API int32_t te_ctl_task_state(te_task_id task) {
    TE_CTL_LOCK;
    const Task* t = FindTask(task);
    // An unknown task answers an error code in place of a state, through the same return value.
    return t ? t->state : TE_ERROR_NO_TASK;
}
TE_API void te_ctl_set_task_state(te_task_id task, int32_t state) {
    TE_CTL_LOCK;
    if (Task* t = FindTask(task)) Engine::Get().SetTaskState(t, state);
}
TE_API void te_ctl_set_task_progress(te_task_id task, uint64_t file_size, uint64_t received,
                                     uint64_t sent) {
    TE_CTL_LOCK;
    if (Task* t = FindTask(task)) {
        t->fileSize = file_size;
        // Never more than the file size: 150 received of 100 is kept as 100.
        t->received = std::min(received, file_size);
        t->sent = sent;
        // Looks at the value passed in, not the capped one, so 5 bytes of a file of size 0 still
        // mark the file as created. A later call with 0 received does not take the mark back.
        if (received > 0) t->fileCreated = 1;
    }
}
TE_API void te_ctl_set_task_failure(te_task_id task, uint32_t failure_code) {
    TE_CTL_LOCK;
    if (Task* t = FindTask(task)) {
        t->state = TE_TASK_STATE_FAILED;
        t->failureCode = failure_code;
    }
}
TE_API void te_ctl_set_task_ids(te_task_id task, const uint8_t* cid, const uint8_t* gcid) {
    TE_CTL_LOCK;
    Task* t = FindTask(task);
    if (!t) return;
    // Null only clears the flag and leaves the old 20 bytes in place, so the flag has to be read
    // before the bytes. A pointer that is not null must have 20 readable bytes; the gcid below
    // works the same way.
    t->hasCid = cid != nullptr;
    if (cid) std::memcpy(t->cid.data(), cid, 20);
    t->hasGcid = gcid != nullptr;
    if (gcid) std::memcpy(t->gcid.data(), gcid, 20);
}
TE_API void te_ctl_set_task_name(te_task_id task, const te_char* name, uint32_t length) {
    TE_CTL_LOCK;
    if (Task* t = FindTask(task)) t->name = name ? std::u16string(name, length) : std::u16string();
}
TE_API void te_ctl_set_task_blocks(te_task_id task, const te_channel_entry* blocks,
                                   uint32_t count) {
    TE_CTL_LOCK;
    if (Task* t = FindTask(task)) t->blocks.assign(blocks, blocks + (blocks ? count : 0));
}
TE_API void te_ctl_set_task_byte_counts(te_task_id task, const te_byte_count_entry* entries,
                                        uint32_t count) {
    TE_CTL_LOCK;
    if (Task* t = FindTask(task)) t->byteCounts.assign(entries, entries + (entries ? count : 0));
}
TE_API void te_ctl_set_task_vip_entries(te_task_id task, const te_vip_resource_entry* entries,
                                        uint32_t count) {
    TE_CTL_LOCK;
    if (Task* t = FindTask(task)) t->vip.assign(entries, entries + (entries ? count : 0));
}
TE_API void te_ctl_set_task_stats(te_task_id task, const uint32_t stats[7]) {
    TE_CTL_LOCK;
    // A null array leaves the old figures as they were, unlike the list setters above, which empty
    // theirs. Otherwise all 7 entries are read.
    if (Task* t = FindTask(task); t && stats) std::copy(stats, stats + 7, t->stats);
}
TE_API void te_ctl_set_task_channel_flags(te_task_id task, uint32_t first, uint32_t second) {
    TE_CTL_LOCK;
    if (Task* t = FindTask(task)) {
        t->flagFirst = first;
        t->flagSecond = second;
    }
}
TE_API void te_ctl_set_task_valid_received(te_task_id task, uint64_t valid_received) {
    TE_CTL_LOCK;
    if (Task* t = FindTask(task)) {
        // The flag tells a count set to 0 from one that was never set.
        t->validReceivedSet = true;
        t->validReceived = valid_received;
    }
}
TE_API void te_ctl_set_task_progress_step(te_task_id task, uint64_t bytes_per_query) {
    TE_CTL_LOCK;
    if (Task* t = FindTask(task)) t->progressStep = bytes_per_query;
}
TE_API void te_ctl_set_task_counters(te_task_id task, const te_ctl_task_counters* counters) {
    TE_CTL_LOCK;
    if (Task* t = FindTask(task)) {
        // Null takes the scripted counters back and zeroes them, so no old figures stay behind the
        // cleared flag.
        t->countersSet = counters != nullptr;
        t->counters = counters ? *counters : te_ctl_task_counters{};
    }
}
TE_API int te_ctl_drop_task(te_task_id task) {
    TE_CTL_LOCK;
    return Engine::Get().EraseTask(task) ? 1 : 0;
}
TE_API void te_ctl_set_task_mask(te_task_id task, uint64_t mask) {
    TE_CTL_LOCK;
    if (Task* t = FindTask(task)) t->mask = mask;
}
TE_API void te_ctl_set_bt_file(te_task_id task, uint32_t primitive_index, uint32_t state,
                               uint64_t file_size, uint64_t received) {
    TE_CTL_LOCK;
    if (Task* t = FindTask(task)) {
        te::BtFile& file = t->files[primitive_index];
        file.state = state;
        file.size = file_size;
        // Stored as given, not capped at the file size as te_ctl_set_task_progress does for a
        // whole task.
        file.received = received;
        // What the engine read of the file's content is not this file's any more.
        file.cid.reset();
    }
}
TE_API void te_ctl_enable_progress(uint64_t bytes_per_query) {
    TE_CTL_LOCK;
    Engine::Get().progressStep = bytes_per_query;
}
TE_API void te_ctl_set_global_info(const te_global_info* info) {
    TE_CTL_LOCK;
    Engine::Get().global = info ? *info : te_global_info{};
}
TE_API void te_ctl_set_engine_tick(uint32_t tick) {
    TE_CTL_LOCK;
    // The flag goes with the value, so a tick of 0 counts as pinned too.
    Engine::Get().engineTickPinned = true;
    Engine::Get().engineTick = tick;
}
TE_API void te_ctl_set_default_file_size(uint64_t file_size) {
    TE_CTL_LOCK;
    Engine::Get().defaultFileSize = file_size;
}

TE_API void te_ctl_set_disk_full(uint32_t full) {
    TE_CTL_LOCK;
    Engine::Get().diskFull = full != 0;
}

TE_API int te_ctl_crash(uint32_t value) { return te_ctl_crash_ex(value, 0); }
// Takes the engine down, then reports the crash to the call-back with code 0 and, if it answers 1,
// brings the engine up and reports the recovery. Answers 1 once that is under way (with the sync
// flag, over), 0 when there is no call-back, the engine is already down, or an earlier crash
// thread has not ended.
TE_API int te_ctl_crash_ex(uint32_t value, uint32_t flags) {
    Engine& e = Engine::Get();
    {
        TE_CTL_LOCK;
        // Checked before the join so that a crash that cannot happen is refused at once instead of
        // after the wait.
        if (!e.callback || e.down || e.crashRunning) return 0;
    }
    // A thread whose call-backs have returned is only ending.
    if (!JoinCrashThread(TE_CTL_RESET_WAIT_MS)) return 0;
    te_state_callback callback = nullptr;
    {
        TE_CTL_LOCK;
        // Checked again because the lock was free during the join, when another thread could have
        // crashed the engine or started a thread.
        if (!e.callback || e.down || e.crashRunning || e.crashThread) return 0;
        callback = e.callback;
        // Set before the call-back runs: from here on, functions entered through Gate::Running
        // answer TE_ERROR_ENGINE_DOWN. All of this state changes under one lock, so no other
        // thread sees half of it.
        e.down = true;
        e.crashRunning = true;
        e.crashDone = false;
        if (flags & TE_CTL_CRASH_WIPE) e.WipeLocked();
    }
    // callback, value and flags are captured by copy because the body can outlive this call on the
    // crash thread.
    return RunEngineThread(flags & TE_CTL_CRASH_SYNC, [&e, callback, value, flags] {
        // The call-back blocks until the kernel has decided: never under the lock.
        uint8_t restart = 0;
        callback(0, value, &restart);
        bool recover = false;
        {
            TE_CTL_LOCK;
            e.lastRestart = restart;
            // Only an answer of exactly 1 recovers. With 0 or 2, or with the no-recovery flag, the
            // engine stays down until te_ctl_recover or a reset.
            recover = restart == 1 && !(flags & TE_CTL_CRASH_NO_RECOVERY);
            // Up again before the recovery is reported, so the call-back can already use the
            // engine.
            if (recover) e.down = false;
        }
        if (recover) CallRecovered(callback, value);
        EndCallbacks();
    });
}
// Brings back an engine that a crash left down, with the same check, join and second check as
// te_ctl_crash_ex. Answers 0 when the engine is not down or call-backs are still running.
TE_API int te_ctl_recover(uint32_t flags) {
    Engine& e = Engine::Get();
    {
        TE_CTL_LOCK;
        if (!e.down || e.crashRunning) return 0;
    }
    if (!JoinCrashThread(TE_CTL_RESET_WAIT_MS)) return 0;
    te_state_callback callback = nullptr;
    {
        TE_CTL_LOCK;
        if (!e.down || e.crashRunning || e.crashThread) return 0;
        // May be null here, unlike in a crash; CallRecovered then makes no call.
        callback = e.callback;
        e.down = false;
        e.crashRunning = true;
        e.crashDone = false;
    }
    return RunEngineThread(flags & TE_CTL_CRASH_SYNC, [callback] {
        CallRecovered(callback, 0);
        EndCallbacks();
    });
}
TE_API int te_ctl_engine_down(void) {
    TE_CTL_LOCK;
    return Engine::Get().down ? 1 : 0;
}
// Turns 0 when a crash or recovery starts and 1 once its call-backs have returned. The thread
// itself may still be ending then, which is why the next crash joins it first.
TE_API int te_ctl_crash_done(void) {
    TE_CTL_LOCK;
    return Engine::Get().crashDone ? 1 : 0;
}
TE_API int32_t te_ctl_last_restart_answer(void) {
    TE_CTL_LOCK;
    return Engine::Get().lastRestart;
}

TE_API uint32_t te_ctl_call_count(const char* function) {
    if (!function) return 0;
    TE_CTL_LOCK;
    const auto& counts = Engine::Get().callCounts;
    auto it = counts.find(function);
    return it == counts.end() ? 0 : it->second;
}
TE_API uint32_t te_ctl_log_size(void) {
    TE_CTL_LOCK;
    return uint32_t(Engine::Get().log.size());
}
TE_API uint32_t te_ctl_log_entry(uint32_t index, char* buffer, uint32_t capacity) {
    TE_CTL_LOCK;
    const auto& log = Engine::Get().log;
    // An index past the end copies an empty string, so the buffer still gets its NUL and the
    // answer is 0.
    return index < log.size() ? CopyOut(log[index], buffer, capacity)
                              : CopyOut(std::string(), buffer, capacity);
}
TE_API uint32_t te_ctl_last_call(const char* function, char* buffer, uint32_t capacity) {
    TE_CTL_LOCK;
    const auto& calls = Engine::Get().lastCalls;
    // A null function is treated like one that was never called.
    auto it = function ? calls.find(function) : calls.end();
    return CopyOut(it == calls.end() ? std::string() : it->second, buffer, capacity);
}
TE_API void te_ctl_clear_log(void) {
    TE_CTL_LOCK;
    Engine& e = Engine::Get();
    // The three go together so that the counts and last calls match the log; kept records are not
    // cleared here.
    e.log.clear();
    e.callCounts.clear();
    e.lastCalls.clear();
}

TE_API uint32_t te_ctl_last_record(const char* function, void* buffer, uint32_t capacity) {
    TE_CTL_LOCK;
    const auto& records = Engine::Get().lastRecords;
    auto it = function ? records.find(function) : records.end();
    if (it == records.end()) return 0;
    const std::vector<uint8_t>& bytes = it->second.bytes;
    // Raw bytes, with no NUL added. The full size is returned even when capacity cut the copy, so
    // a null buffer serves to ask for the size.
    if (buffer) std::memcpy(buffer, bytes.data(), std::min<size_t>(bytes.size(), capacity));
    return uint32_t(bytes.size());
}
TE_API uint32_t te_ctl_task_record(const char* function, te_task_id task, uint32_t key,
                                   void* buffer, uint32_t capacity) {
    TE_CTL_LOCK;
    if (!function) return 0;
    const auto& records = Engine::Get().taskRecords;
    // Function, task and key must all match; one task can hold several records of the same
    // function under different keys.
    auto it = records.find(std::make_tuple(std::string(function), task, key));
    if (it == records.end()) return 0;
    if (buffer)
        std::memcpy(buffer, it->second.data(), std::min<size_t>(it->second.size(), capacity));
    return uint32_t(it->second.size());
}
TE_API uint32_t te_ctl_last_parse_refusal(char* buffer, uint32_t capacity) {
    TE_CTL_LOCK;
    return CopyOut(Engine::Get().lastParseRefusal, buffer, capacity);
}

TE_API uint32_t te_ctl_live_count(uint32_t kind) {
    // kind indexes the live sets directly, so anything past the last kind has to be turned away
    // first.
    if (kind >= TE_CTL_LIVE_KIND_COUNT) return 0;
    TE_CTL_LOCK;
    return uint32_t(Engine::Get().live[kind].size());
}
TE_API uint32_t te_ctl_live_total(void) {
    TE_CTL_LOCK;
    size_t total = 0;
    for (const auto& set : Engine::Get().live) total += set.size();
    return uint32_t(total);
}
TE_API uint32_t te_ctl_bad_release_count(void) {
    TE_CTL_LOCK;
    return Engine::Get().badReleases;
}

TE_API void te_ctl_set_reported_text_length(const char* query_function, uint32_t position,
                                            uint32_t length) {
    if (!query_function) return;
    TE_CTL_LOCK;
    Engine::Get().reportedTextLengths[query_function][position] = length;
}

TE_API void te_ctl_set_overstated_count(const char* query_function, uint32_t on) {
    if (!query_function) return;
    TE_CTL_LOCK;
    Engine& e = Engine::Get();
    // Any value but 0 adds the function; doing so twice changes nothing, and one call with 0
    // undoes it.
    if (on) {
        e.overstated.insert(query_function);
    } else {
        e.overstated.erase(query_function);
    }
}
