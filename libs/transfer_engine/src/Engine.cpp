/*
 * Keeps the engine's tasks, operations, call log and scripted answers in one shared object, and
 * moves tasks forward. Advance is the step that drives a task: it follows a real transfer or a BT
 * download when the task has one, and otherwise adds a fixed number of bytes. Completion goes
 * through SetTaskState, which puts the finished file in place and can turn the task into a failed
 * one. WipeLocked drops the running state, and ResetLocked drops the scripted answers and settings
 * as well. The state is shared, so callers hold g_mutex.
 */
#include "Engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "BtDisk.h"
#include "BtEngine.h"
#include "DataFiles.h"
#include "DiskFolder.h"
#include "EmuleData.h"
#include "EnginePaths.h"
#include "platform/Clock.h"
#include "platform/text/Text.h"

namespace te {

os::Mutex g_mutex;

te_ctl_task_counters Task::Counters() const {
    // Counters that were set win as a whole. Without them a running task shows 1 resource in use
    // of 1, and a task that is not running 0 of 1.
    if (countersSet) return counters;
    te_ctl_task_counters c{};
    c.resources_in_use = Running() ? 1 : 0;
    c.resources_total = 1;
    return c;
}

Engine& Engine::Get() {
    // Allocated once and never deleted, so no destructor runs at exit while another thread may
    // still be using the engine.
    static Engine* engine = new Engine();
    return *engine;
}

uint32_t Engine::Tick() const { return engineTickPinned ? engineTick : os::TickCount(); }

void Engine::Record(const char* name, std::string text) {
    ++callCounts[name];
    // Leaves three bytes for the dots, so a shortened entry is at most kLogEntryBytes long. If the
    // cut falls on a continuation byte (10xxxxxx), it moves back to that character's first byte
    // and the whole character is dropped.
    if (text.size() > kLogEntryBytes) {
        // Cut on a UTF-8 character boundary: the log is read as text.
        size_t cut = kLogEntryBytes - 3;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
        text += "...";
    }
    // Copied before the move below empties text. The log drops its oldest entry when full, while
    // lastCalls still holds the latest text for each name.
    lastCalls[name] = text;
    if (log.size() == kLogCapacity) log.pop_front();
    log.push_back(std::move(text));
}

// Answers leave in the order they were pushed, one per call. When none is left this returns false
// and *result stays as the caller set it.
bool Engine::TakePushed(const std::string& function, te_result* result) {
    auto it = pushed.find(function);
    if (it == pushed.end() || it->second.empty()) return false;
    *result = it->second.front();
    it->second.pop_front();
    return true;
}

// The pointer leads into the tasks map, so it must not be used after EraseTask or WipeLocked.
Task* Engine::FindTask(te_task_id id) {
    auto it = tasks.find(id);
    return it == tasks.end() ? nullptr : &it->second;
}

te_task_id Engine::NewTask(TaskKind kind) {
    const te_task_id id = nextTaskId++;
    Task& task = tasks[id];
    task.id = id;
    task.kind = kind;
    return id;
}

bool Engine::EraseTask(te_task_id id) {
    if (tasks.erase(id) == 0) return false;
    // Kept records name the task they belong to, and would outlive it if they were not removed
    // here. Operations of the task are left in place.
    std::erase_if(lastRecords, [id](const auto& entry) { return entry.second.task == id; });
    std::erase_if(taskRecords, [id](const auto& entry) { return std::get<1>(entry.first) == id; });
    return true;
}

te_handle Engine::NewOperation(const std::string& submit, te_task_id task,
                               std::vector<uint64_t> params) {
    te_handle handle = nextHandle++;
    // Never hand out the "no request" value or 0, which callers use as states.
    if (handle == TE_NO_HANDLE || handle == 0) handle = nextHandle++;
    Operation& op = operations[handle];
    op.submit = submit;
    op.task = task;
    // The number of polls is fixed at submission, so a later change to pendingPolls affects new
    // operations only.
    op.pendingLeft = PendingPollsFor(submit);
    op.params = std::move(params);
    // The handle number itself serves as the key in the set of live objects; it is never
    // dereferenced as a pointer.
    live[TE_CTL_LIVE_HANDLES].insert(reinterpret_cast<const void*>(uintptr_t(handle)));
    lastHandles[submit] = handle;
    return handle;
}

uint32_t Engine::PendingPollsFor(const std::string& submit) const {
    auto it = pendingPolls.find(submit);
    // A count set for this submit call goes before the default, even when it is 0.
    return it == pendingPolls.end() ? defaultPendingPolls : it->second;
}

uint64_t Engine::Value(const std::string& function, size_t index, uint64_t fallback) const {
    auto it = values.find(function);
    // A list shorter than the index falls back as well: with two values set, index 2 gives
    // fallback.
    if (it == values.end() || index >= it->second.size()) return fallback;
    return it->second[index];
}

const std::vector<uint8_t>* Engine::Bytes(const std::string& function) const {
    auto it = bytes.find(function);
    // Null means nothing was set; an empty vector that was set comes back as a valid pointer.
    return it == bytes.end() ? nullptr : &it->second;
}

const std::u16string* Engine::Text(const std::string& function, uint32_t position) const {
    auto it = texts.find(function);
    if (it == texts.end()) return nullptr;
    auto text = it->second.find(position);
    return text == it->second.end() ? nullptr : &text->second;
}

// Looked up apart from the texts themselves, so a length can be set that differs from the text's
// own or has no text at all.
const uint32_t* Engine::ReportedTextLength(const std::string& function, uint32_t position) const {
    auto it = reportedTextLengths.find(function);
    if (it == reportedTextLengths.end()) return nullptr;
    auto length = it->second.find(position);
    return length == it->second.end() ? nullptr : &length->second;
}

void Engine::KeepRecord(const std::string& function, te_task_id task, const void* record,
                        size_t size) {
    // A null record leaves the one kept before in place, whereas KeepTaskRecord takes null as an
    // order to erase.
    if (!record) return;
    const auto* p = static_cast<const uint8_t*>(record);
    lastRecords[function] = KeptRecord{task, std::vector<uint8_t>(p, p + size)};
}

void Engine::KeepTaskRecord(const std::string& function, te_task_id task, uint32_t key,
                            const void* record, size_t size) {
    // One record is kept for each function, task and key together, so the same function can hold
    // several for one task. EraseTask finds them by the middle part.
    const auto k = std::make_tuple(function, task, key);
    if (!record) {
        taskRecords.erase(k);
        return;
    }
    const auto* p = static_cast<const uint8_t*>(record);
    taskRecords[k] = std::vector<uint8_t>(p, p + size);
}

namespace {

DiskResult WriteTorrent(const Task& task, const std::vector<uint8_t>& bytes) {
    // Checked before the folder is opened, since task.name becomes the file's name there.
    if (!IsOneComponent(task.name) || task.folder.empty()) return DiskResult::kFailed;
    DiskFolder folder;
    DiskResult result = DiskFolder::Open(task.folder, &folder);
    if (result != DiskResult::kDone) return result;
    const std::string_view torrent(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    result = folder.CreateNew(task.name, torrent);
    // The same torrent fetched before is already there: nothing to write.
    if (result == DiskResult::kTaken && folder.Holds(task.name, torrent)) return DiskResult::kDone;
    return result;
}

void Fail(Task* task, uint32_t failureCode) {
    task->state = TE_TASK_STATE_FAILED;
    task->failureCode = failureCode;
}

void FailOnTakenPath(Task* task) { Fail(task, TE_FAILURE_PATH_TAKEN); }

// Connections to the origin server of a task the kernel gave no count.
constexpr uint32_t kDefaultOriginConnections = 5;

bool StandInAsked() {
    const char* value = std::getenv("TE_ENGINE_STANDIN");
    // Unset, empty and "0" mean no. Any other value means yes, even "false" or "00".
    return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace

bool Engine::Transports(const Task& task) const {
    // A real transfer needs a P2SP task with a data path and a URL the transfer supports. Scripted
    // mode and the environment variable each rule it out.
    return !scripted && !StandInAsked() && task.kind == TaskKind::P2sp && !task.dataPath.empty() &&
           IsTransferUrl(os::ToUtf8(task.url));
}

bool Engine::OnStandIn() const { return scripted || StandInAsked(); }

void Engine::StartTransfer(Task* task) {
    TransferOptions options = task->options;
    // Works on a copy, so the engine's current hub proxy applies to this start without changing
    // the task's own options.
    options.hubProxy = hubProxy;
    task->transfer = Transfer::Start(
        os::ToUtf8(task->url), task->dataPath, task->fileSize,
        task->originConnections ? task->originConnections : kDefaultOriginConnections,
        std::move(options));
    if (!task->transfer) Fail(task, TE_FAILURE_CONNECTION);
}

namespace {

// The name the server gave the file becomes the task's, its data files moved
// along, unless the caller named the file or the new name is taken.
void TakeServerName(Task* task, const std::string& serverName) {
    if (task->nameGiven || serverName.empty()) return;
    const std::u16string name = os::FromUtf8(serverName);
    if (name == task->name || !IsOneComponent(name)) return;
    const std::u16string path = RenameDataFiles(task->dataPath, name);
    // An unchanged path means that the files were not moved. The name then stays too, so that name
    // and path keep describing the same file.
    if (path == task->dataPath) return;
    task->dataPath = path;
    task->name = name;
}

// Reads the transfer's status into the task; a transfer that ended is let go,
// and a complete one makes the task complete (its file renamed as finished).
void FollowTransfer(Engine& engine, Task* task) REQUIRES(g_mutex) {
    // A copy taken once, so all the fields below belong to the same moment and stay readable after
    // the transfer is released.
    const TransferStatus status = task->transfer->Status();
    // Has to come before completion is handled, because SetTaskState finishes the files at
    // task->dataPath.
    TakeServerName(task, status.serverName);
    task->fileSize = status.fileSize;
    task->received = status.received;
    task->fileCreated = 1;
    task->countersSet = true;
    task->counters = te_ctl_task_counters{};
    // One server, the origin, with the connections open to it.
    task->counters.resources_in_use = status.connections;
    task->counters.resources_total = 1;
    task->counters.server_resources = 1;
    // The counter has 32 bits, so a higher speed is capped: 5000000000 is shown as 4294967295
    // instead of wrapping to a small number.
    task->counters.download_speed = uint32_t(std::min<uint64_t>(status.speed, UINT32_MAX));
    task->originRanges = status.ranges;
    task->blocks.clear();
    for (const ByteRange& r : status.written) task->blocks.push_back({r.begin, r.end});
    // The task lets go of the transfer before its end is handled, so the next Advance no longer
    // follows it and cannot finish the task twice.
    if (status.state == TE_TASK_STATE_COMPLETE || status.state == TE_TASK_STATE_FAILED)
        task->transfer.reset();
    if (status.state == TE_TASK_STATE_FAILED) return Fail(task, status.failureCode);
    if (status.state == TE_TASK_STATE_COMPLETE) return engine.SetTaskState(task, status.state);
    task->state = status.state;
}

}  // namespace

void Engine::Advance(Task* task) {
    if (task->transfer) return FollowTransfer(*this, task);
    if (task->bt) return FollowBt(*this, task);
    const uint64_t step = task->progressStep ? task->progressStep : progressStep;
    // Nothing moves without a step, for a task that is not running, or while the size is unknown
    // (0), which would otherwise count as complete at once.
    if (step == 0 || !task->Running() || task->fileSize == 0) return;
    task->state = TE_TASK_STATE_DOWNLOADING;
    task->fileCreated = 1;
    const uint64_t receivedBefore = task->received;
    // Capped at the file's size: with 90 of 100 bytes received and a step of 30, the count becomes
    // 100, not 120.
    task->received = std::min(task->fileSize, task->received + step);
    // Each file advances by the full step on its own; the step is not shared out among them.
    for (auto& [index, file] : task->files) {
        const BtFile before = file;
        file.received = std::min(file.size, file.received + step);
        file.state = file.received == file.size ? 2 : 1;
        // FinishBtFile is called only in the step in which a file becomes full, so one that was
        // full before is not finished again. Only kTaken stops the loop.
        if (before.received == before.size || file.state != 2 ||
            FinishBtFile(*this, *task, file) != DiskResult::kTaken)
            continue;
        // The file stays unfinished, and so does the task's count: its name is
        // taken on disk.
        file = before;
        // Files handled earlier in this loop keep their progress; only the current file and the
        // task's total go back.
        task->received = receivedBefore;
        FailOnTakenPath(task);
        return;
    }
    if (task->received == task->fileSize) SetTaskState(task, TE_TASK_STATE_COMPLETE);
}

void Engine::SetTaskState(Task* task, int32_t state) {
    // Read before the state is overwritten. It is true only on the change to complete, so setting
    // complete again does not write the torrent a second time.
    const bool reached = state == TE_TASK_STATE_COMPLETE && task->state != state;
    task->state = state;
    if (state != TE_TASK_STATE_COMPLETE) return;
    // No room for the finished file: nothing is written, the temporary files stay.
    if (diskFull) {
        Fail(task, TE_FAILURE_DISK_FULL);
        return;
    }
    // Emule tasks have their own temporary file name; the other kinds finish the pair at dataPath,
    // grown to the full size if shorter.
    DiskResult written = task->kind == TaskKind::Emule
                             ? FinishEmuleData(*task)
                             : FinishDataFiles(task->dataPath, task->fileSize);
    if (reached && task->kind == TaskKind::Magnet) {
        // For a magnet task the torrent's result replaces the one above. A torrent that was really
        // fetched goes before the scripted bytes.
        written = WriteTorrent(*task, task->fetchedTorrent.empty()
                                          ? bytes["create_magnet_task_u"]
                                          : std::vector<uint8_t>(task->fetchedTorrent.begin(),
                                                                 task->fetchedTorrent.end()));
        if (written == DiskResult::kFailed) task->state = TE_TASK_STATE_FAILED;
    }
    // Comes last, so a taken name overrides the complete state set above and the task ends as
    // failed.
    if (written == DiskResult::kTaken) FailOnTakenPath(task);
}

bool Engine::RemoveLive(uint32_t kind, const void* object) {
    // Releasing the same object twice, or one that was never registered, counts in badReleases and
    // returns false.
    if (live[kind].erase(object) == 1) return true;
    ++badReleases;
    return false;
}

void Engine::WipeLocked() {
    tasks.clear();
    // Has to run before operations is cleared, so that a handle from before the wipe can still be
    // recognised. The counters for handles and task ids are not set back, so new ones do not
    // repeat the old.
    for (const auto& [handle, op] : operations) forgottenHandles.insert(handle);
    operations.clear();
    // Only handles leave the live sets here; other kinds of object stay registered until they are
    // released or ResetLocked runs.
    live[TE_CTL_LIVE_HANDLES].clear();
    lastHandles.clear();
    log.clear();
    callCounts.clear();
    lastCalls.clear();
    lastRecords.clear();
    taskRecords.clear();
    engineTickPinned = false;
    engineTick = 0;
    defaultFileSize = 0;
    diskFull = false;
    global = te_global_info{};
    hubProxy = Proxy{};
    verifying = false;
    verifyPendingLeft = 0;
}

void Engine::ResetLocked() {
    // Goes first because it adds the open operations to forgottenHandles, which the next line
    // empties. In the other order those handles would survive the reset.
    WipeLocked();
    forgottenHandles.clear();
    btMadeFiles.clear();
    defaultPendingPolls = 1;
    pendingPolls.clear();
    overstated.clear();
    pushed.clear();
    values.clear();
    bytes.clear();
    texts.clear();
    reportedTextLengths.clear();
    lastParseRefusal.clear();
    // Records still live are the caller's leak; the counts restart, the blocks stay.
    for (auto& set : live) set.clear();
    badReleases = 0;
    callback = nullptr;
    initialized = false;
    processStarted = false;
    progressStep = 0;
    down = false;
    crashDone = false;
    lastRestart = -1;
}

}  // namespace te
