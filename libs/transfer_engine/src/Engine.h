// The engine's whole state, under one mutex (g_mutex). Every exported function
// enters through a Call, which takes the lock, logs the call, refuses it while
// the engine is not initialised or down, and hands out any scripted answer. The
// state call-back is never called while the lock is held: only the engine's
// crash thread (or a synchronous crash on the caller's thread) calls it, after
// letting go of the lock.
//
// Engine states and the functions that move them:
//   not initialised -> init_u -> running -> uninit -> not initialised
//   running -> te_ctl_crash_ex -> down -> (restart answered, recovering by itself)
//           -> running; or -> down until te_ctl_recover -> running
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "FileContentId.h"
#include "Members.h"
#include "Transfer.h"
#include "TransferOptions.h"
#include "platform/file/File.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/Sync.h"
#include "transfer_engine.h"
#include "transfer_engine_control.h"

namespace te {

// The engine's one lock, a global so that the thread-safety analysis can name it
// from every exported function.
extern os::Mutex g_mutex;

class BtTransfer;

enum class TaskKind { P2sp, PreDownload, Bt, BtUpload, Emule, Magnet, Transfer };

struct BtFile {
    uint32_t state = 0;
    uint64_t size = 0;
    uint64_t received = 0;
    // Below the task's data folder, from the torrent (BtDisk.h); empty without one.
    std::u16string folder;
    std::u16string name;
    // The content id of the file as it was written whole (BtDisk.h), kept for
    // the file's records; none while it is unfinished or could not be read.
    std::optional<ContentId> cid;
};

// A file a BitTorrent download made: its folder path, name and identity.
struct BtMadeFile {
    std::u16string folder;
    std::u16string name;
    os::FileId id;
    bool operator==(const BtMadeFile&) const = default;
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
    // Valid bytes received; follows received until a test sets it apart.
    bool validReceivedSet = false;
    uint64_t validReceived = 0;
    uint64_t progressStep = 0;  // bytes per task-information query; 0 = the engine-wide step
    uint32_t fileCreated = 0;
    std::array<uint8_t, 20> cid{};
    std::array<uint8_t, 20> gcid{};
    bool hasCid = false;
    bool hasGcid = false;
    std::u16string name;
    std::u16string url;
    // The save folder (magnet and eD2k tasks) and an eD2k task's bare data-file
    // name (EmuleData.h).
    std::u16string folder;
    std::u16string dataName;
    // The finished file's path of a P2SP task; its data files are this + ".vd"
    // and + ".vd.cfg" (DataFiles.h). Empty without a save folder.
    std::u16string dataPath;
    std::vector<te_channel_entry> blocks;
    std::vector<te_byte_count_entry> byteCounts;
    std::vector<te_vip_resource_entry> vip;
    uint32_t stats[7] = {};
    uint32_t flagFirst = 0;
    uint32_t flagSecond = 0;
    uint64_t mask = ~uint64_t(0);
    std::map<uint32_t, BtFile> files;  // by primitive index
    // BitTorrent: the torrent and the data folder (BtDisk.h).
    std::u16string seed;
    std::u16string dataFolder;
    // The server and peer resources the kernel added (Members.h).
    std::vector<MemberResource> members;
    uint32_t echo = 0;
    // The counters the family refreshes read; unset, they follow the task state.
    bool countersSet = false;
    te_ctl_task_counters counters{};
    // The network download of a running P2SP task on the real transport; its
    // status is read into the fields above at each task query.
    std::shared_ptr<Transfer> transfer;
    // What the kernel set for the task's requests; its transfers take a copy.
    TransferOptions options;
    // The caller named the file: a name from the server never replaces it.
    bool nameGiven = false;
    // A running BitTorrent or magnet task on the real session (BtEngine.h),
    // the trackers the kernel gave it, and a magnet's torrent once fetched.
    std::shared_ptr<BtTransfer> bt;
    std::vector<std::u16string> trackers;
    std::string fetchedTorrent;
    // Connections to the origin server (set_original_url_thread_num); 0 = the default.
    uint32_t originConnections = 0;
    // False once the real transfer found the server refusing byte ranges.
    bool originRanges = true;

    uint64_t ValidReceived() const { return validReceivedSet ? validReceived : received; }
    bool Running() const { return state >= 0 && state <= TE_TASK_STATE_TRANSFERRING; }
    // The counters as the records carry them.
    te_ctl_task_counters Counters() const;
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

// The last record argument of a function.
struct KeptRecord {
    te_task_id task = TE_NO_ENGINE_TASK;  // forgotten when this task goes
    std::vector<uint8_t> bytes;
};

class Engine {
public:
    // The one engine of the process; never destroyed, so a crash thread still
    // running at exit cannot reach a dead object.
    static Engine& Get();

    // Most recent calls the log keeps; older ones fall out (counts stay).
    static constexpr size_t kLogCapacity = TE_CTL_LOG_CAPACITY;
    // Longest text of one logged call; a longer one is cut.
    static constexpr size_t kLogEntryBytes = 2048;

    std::map<te_task_id, Task> tasks GUARDED_BY(g_mutex);
    te_task_id nextTaskId GUARDED_BY(g_mutex) = 1;
    std::map<te_handle, Operation> operations GUARDED_BY(g_mutex);
    te_handle nextHandle GUARDED_BY(g_mutex) = 1;
    // Handles a wiping crash forgot: their release is expected, not a double release.
    std::set<te_handle> forgottenHandles GUARDED_BY(g_mutex);
    std::map<std::string, te_handle> lastHandles GUARDED_BY(g_mutex);

    uint32_t defaultPendingPolls GUARDED_BY(g_mutex) = 1;
    std::map<std::string, uint32_t> pendingPolls GUARDED_BY(g_mutex);
    // Queries that claim more entries than the room they were given (te_ctl_set_overstated_count).
    std::set<std::string> overstated GUARDED_BY(g_mutex);
    std::map<std::string, std::deque<te_result>> pushed GUARDED_BY(g_mutex);
    std::map<std::string, std::vector<uint64_t>> values GUARDED_BY(g_mutex);
    std::map<std::string, std::vector<uint8_t>> bytes GUARDED_BY(g_mutex);
    std::map<std::string, std::map<uint32_t, std::u16string>> texts GUARDED_BY(g_mutex);
    // te_ctl_set_reported_text_length: the length a text query reports, by position.
    std::map<std::string, std::map<uint32_t, uint32_t>> reportedTextLengths GUARDED_BY(g_mutex);

    // Keyed by function name, so they stay as small as the function table.
    std::deque<std::string> log GUARDED_BY(g_mutex);
    std::map<std::string, uint32_t> callCounts GUARDED_BY(g_mutex);
    std::map<std::string, std::string> lastCalls GUARDED_BY(g_mutex);
    std::map<std::string, KeptRecord> lastRecords GUARDED_BY(g_mutex);
    // The records a task keeps per {function, task, key} (set_proxy_info_u per
    // protocol kind, set_addition_info with key 0); forgotten with the task.
    std::map<std::tuple<std::string, te_task_id, uint32_t>, std::vector<uint8_t>> taskRecords
        GUARDED_BY(g_mutex);
    std::string lastParseRefusal GUARDED_BY(g_mutex);
    // The data files BitTorrent tasks made, by torrent (BtDisk.h).
    std::map<std::u16string, std::vector<BtMadeFile>> btMadeFiles GUARDED_BY(g_mutex);

    std::set<const void*> live[TE_CTL_LIVE_KIND_COUNT] GUARDED_BY(g_mutex);
    uint32_t badReleases GUARDED_BY(g_mutex) = 0;

    te_state_callback callback GUARDED_BY(g_mutex) = nullptr;
    bool initialized GUARDED_BY(g_mutex) = false;
    // Set by every te_ctl_* call: a process that scripts the engine gets the
    // stand-in's answers only, never a network transfer. Never cleared.
    std::atomic<bool> scripted{false};
    bool processStarted GUARDED_BY(g_mutex) = false;
    // The tick the records carry: the engine's own copy of the platform tick
    // (no fake tick of the kernel's reaches it) unless a test pinned one.
    uint32_t Tick() const REQUIRES(g_mutex);
    bool engineTickPinned GUARDED_BY(g_mutex) = false;
    uint32_t engineTick GUARDED_BY(g_mutex) = 0;
    // The file size a new P2SP or eD2k task starts with (0: unknown).
    uint64_t defaultFileSize GUARDED_BY(g_mutex) = 0;
    bool diskFull GUARDED_BY(g_mutex) = false;  // te_ctl_set_disk_full
    uint64_t progressStep GUARDED_BY(g_mutex) = 0;
    te_global_info global GUARDED_BY(g_mutex){};
    // init_u's record, then set_hub_proxy_u's.
    Proxy hubProxy GUARDED_BY(g_mutex);
    uint64_t nextSessionId GUARDED_BY(g_mutex) = 1;

    // The proxy check of asyn_verify_proxy_u: one at a time, not handle-based.
    bool verifying GUARDED_BY(g_mutex) = false;
    uint32_t verifyPendingLeft GUARDED_BY(g_mutex) = 0;

    // Crash and recovery.
    bool down GUARDED_BY(g_mutex) = false;
    std::unique_ptr<os::Thread> crashThread GUARDED_BY(g_mutex);
    bool crashRunning GUARDED_BY(g_mutex) =
        false;  // a call-back of a crash or recovery is under way
    bool crashDone GUARDED_BY(g_mutex) = false;
    int32_t lastRestart GUARDED_BY(g_mutex) = -1;

    void Record(const char* name, std::string text) REQUIRES(g_mutex);
    bool TakePushed(const std::string& function, te_result* result) REQUIRES(g_mutex);
    Task* FindTask(te_task_id id) REQUIRES(g_mutex);
    te_task_id NewTask(TaskKind kind) REQUIRES(g_mutex);
    // Forgets a task and what was kept for it (delete_task, or dropped by the engine).
    bool EraseTask(te_task_id id) REQUIRES(g_mutex);
    te_handle NewOperation(const std::string& submit, te_task_id task, std::vector<uint64_t> params)
        REQUIRES(g_mutex);
    uint32_t PendingPollsFor(const std::string& submit) const REQUIRES(g_mutex);
    uint64_t Value(const std::string& function, size_t index, uint64_t fallback) const
        REQUIRES(g_mutex);
    const std::vector<uint8_t>* Bytes(const std::string& function) const REQUIRES(g_mutex);
    const std::u16string* Text(const std::string& function, uint32_t position) const
        REQUIRES(g_mutex);
    const uint32_t* ReportedTextLength(const std::string& function, uint32_t position) const
        REQUIRES(g_mutex);
    // Keeps a copy of the record argument of function (null keeps nothing).
    void KeepRecord(const std::string& function, te_task_id task, const void* record, size_t size)
        REQUIRES(g_mutex);
    // Keeps a copy of size bytes for {function, task, key}; null forgets it.
    void KeepTaskRecord(const std::string& function, te_task_id task, uint32_t key,
                        const void* record, size_t size) REQUIRES(g_mutex);
    // Moves a running task on by its progress step (when progress is on). A
    // BitTorrent file whose name is taken stays unfinished and fails the task
    // with TE_FAILURE_PATH_TAKEN.
    void Advance(Task* task) REQUIRES(g_mutex);
    // True when starting task fetches it over the network: a P2SP task with
    // data files and an http, https or ftp URL, in a process that never
    // scripted the engine and did not ask for the stand-in (TE_ENGINE_STANDIN).
    bool Transports(const Task& task) const REQUIRES(g_mutex);
    // True in a process on the stand-in: one that scripted the engine or asked
    // for it (TE_ENGINE_STANDIN).
    bool OnStandIn() const;
    // Starts the task's network transfer; the task fails when it cannot start.
    void StartTransfer(Task* task) REQUIRES(g_mutex);
    // Moves the task to state. A P2SP task that becomes complete leaves its
    // file; an eD2k task renames its data file. A magnet task that reaches
    // complete writes its torrent: the one its peers gave (fetchedTorrent), or
    // on the stand-in the bytes scripted for create_magnet_task_u
    // (te_ctl_set_answer_bytes, none for an empty file), as a new file into its
    // folder under its name (a regular file already holding those very bytes,
    // the same torrent fetched before, counts as written), or fails when it
    // cannot (a name that is not one path component, no such folder). A
    // finished file's name held already (a file the task did not make, a
    // link) is never replaced: the task fails with TE_FAILURE_PATH_TAKEN
    // instead.
    void SetTaskState(Task* task, int32_t state) REQUIRES(g_mutex);
    void AddLive(uint32_t kind, const void* object) REQUIRES(g_mutex) { live[kind].insert(object); }
    // False (and counted) when the object is not live.
    bool RemoveLive(uint32_t kind, const void* object) REQUIRES(g_mutex);
    // What a fresh engine process lacks: tasks, handles, settings given, counters.
    void WipeLocked() REQUIRES(g_mutex);
    // Back to a freshly loaded library (task ids and handles still never reused).
    void ResetLocked() REQUIRES(g_mutex);

private:
    Engine() = default;
};

}  // namespace te
