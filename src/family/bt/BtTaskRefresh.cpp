// CBtTask's refresh: one pipelined engine request per pass. The answer of the
// previous submission is taken, the next request submitted in the same call,
// and the answer turned into status, sizes, speeds, counters and file state.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/DownloadInterface.h"
#include "engine/DownloadInterfaceQueryClass.h"
#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/BtTaskStatusDetail.h"
#include "family/bt/file/BtFile.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "task/basic/TaskBasic.h"
#include "task/extra/EngineErrorCode.h"
#include "task/fileop/TaskFileOperator.h"

namespace ZkTorvane {

namespace {

// Failure code put on the extra when the engine answers TE_ERROR_NO_TASK for an engine task that
// this object still holds.
constexpr uint32_t kFailureEngineTaskGone = 16;

// The process-wide session id, asked of the engine once.
uint64_t SessionId() {
    // All ones means that no id was obtained yet. A failed call leaves it so, and the next request
    // asks again; until then requests carry all ones as their session id.
    static uint64_t session = ~uint64_t{0};
    if (session == ~uint64_t{0}) {
        uint64_t id = ~uint64_t{0};
        if (CallEngine<&EngineFunctionTable::allocate_session_id>(&id) == 0) session = id;
    }
    return session;
}

// The request block into *pBlock (its storage kept from pass to pass): the
// 36-byte request, the offsets of the file queries, the queries; one query per
// selected file that still needs information.
void BuildRequest(CBtTask* task, uint32_t echo, std::vector<uint8_t>* pBlock) {
    CBtTaskExtra* extra = task->GetBtExtra();
    const CBtFileTable& table = task->FileTable();
    std::vector<uint8_t>& block = *pBlock;
    // With two files to ask about, the 36-byte request is followed by two 4-byte offsets at 36 and
    // 40, then the queries at 44 and 44 + sizeof(te_bt_file_query). All offsets count from the
    // start of the block.
    const size_t offsets = sizeof(te_bt_task_info_request);
    // One walk of the files: their primitive indices go where the offsets will
    // be, and make room for the queries behind them once they are counted.
    block.resize(offsets);
    for (uint32_t position = 0; position < table.Size(); ++position) {
        if (!table.IsSelected(position)) continue;
        const CBtFile* file = extra ? extra->GetFileObject(position, false) : nullptr;
        // Status 3 alone does not drop a file: it is asked about until its information is final
        // too. Without an extra no file object is found, and the request goes out with no queries.
        if (!file || (file->GetStatusValue() == 3 && (file->GetFlags() & CBtFile::kInfoFinal)))
            continue;
        const uint32_t index = table.GetPrimitiveIndex(position);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&index);
        block.insert(block.end(), bytes, bytes + sizeof index);
    }
    // The count comes from the bytes appended above, so the files need no second walk.
    const size_t count = (block.size() - offsets) / sizeof(uint32_t);
    const size_t queries = block.size();
    // This resize may move the storage, so addresses inside the block are taken from data() again
    // after it.
    block.resize(queries + count * sizeof(te_bt_file_query));
    for (size_t i = 0; i < count; ++i) {
        uint32_t index = 0;
        // The slot is used twice: the index must be read out before the same four bytes are
        // overwritten with the offset of its query.
        std::memcpy(&index, block.data() + offsets + i * sizeof(uint32_t), sizeof index);
        const auto at = static_cast<uint32_t>(queries + i * sizeof(te_bt_file_query));
        const te_bt_file_query query{sizeof(te_bt_file_query), index, 0xFFFFFFFF, 0xFFFFFFFF};
        std::memcpy(block.data() + offsets + i * sizeof(uint32_t), &at, sizeof at);
        std::memcpy(block.data() + at, &query, sizeof query);
    }
    // The request is filled in last because the count is known only now. Its 36 bytes at the front
    // were reserved by the first resize.
    te_bt_task_info_request request{};
    request.length = sizeof request;
    request.all_ones_low = 0xFFFFFFFF;
    request.all_ones_high = 0xFFFFFFFF;
    request.file_query_count = static_cast<uint32_t>(count);
    // Without queries the offset is 0, so it does not point at the end of the block.
    request.file_query_offset = count == 0 ? 0 : static_cast<uint32_t>(offsets);
    request.one = 1;
    request.session_id = SessionId();
    request.echo = echo;
    std::memcpy(block.data(), &request, sizeof request);
}

// Adds what the engine counted since the status detail's figure; a smaller
// count (an engine task started anew) adds nothing.
uint64_t AddGrowth(uint64_t total, uint64_t engine, uint64_t seen) {
    // With total 60 and seen 60, an engine count of 10 leaves 60. The detail then holds 10 as
    // seen, so a later count of 30 adds 20 and gives 80.
    return engine > seen ? total + (engine - seen) : total;
}

}  // namespace

// Runs one pass and returns 1 only when an answer was processed to its end. The first pass after a
// start has no request to collect: it submits one and returns 0, and a later pass takes the
// answer. *pTick stays 0 unless ProcessAnswer sets it.
int CBtTask::RefreshTaskDetailStatus(int full, uint32_t* pTick) {
    if (pTick) *pTick = 0;
    const int32_t engineTask = GetEngineTask();
    if (engineTask == NoEngineTask) return 0;
    // The wish for a full refresh is remembered, because this pass may have no answer yet.
    // ProcessAnswer clears it when it works through the next answer.
    if (full) m_fullRefresh = 1;
    // The answer may end this task's last outside reference.
    os::ComPtr<ITask> self(static_cast<ITask*>(this));
    te_bt_task_info* answer = nullptr;
    int32_t result = 0;
    if (m_request != kNoRequest) {
        result =
            CallEngine<&EngineFunctionTable::query_get_bt_task_info_set_result>(m_request, &answer);
        // The request stays in m_request and is asked for again next time; no second one is
        // submitted meanwhile.
        if (result == TE_RESULT_PENDING) return 0;
        // The handle is forgotten, and the next pass begins with a new submission.
        if (result == TE_NO_ENGINE_OPERATION) {
            m_request = kNoRequest;
            return 0;
        }
        (void)CallEngine<&EngineFunctionTable::release_opt_result>(m_request);
        m_request = kNoRequest;
        // From here on an answer exists only together with result 0, so the failure branch below
        // has nothing to read from it.
        if (result != 0 && answer) {
            (void)CallEngine<&EngineFunctionTable::release_bt_task_result_info_set>(answer);
            answer = nullptr;
        }
    }
    CBtTaskResultInfoProcesser processor;
    if (answer) {
        // An answer that fails the version check is given back unread. The result is still 0, so
        // the next request goes out all the same.
        if (!CheckBtTaskInfoVersion(answer, __FILE__, __func__, __LINE__)) {
            (void)CallEngine<&EngineFunctionTable::release_bt_task_result_info_set>(answer);
            answer = nullptr;
        } else {
            processor.Attach(answer);
            // The echo of this answer is sent back in the request built just below, so it has to
            // be taken first.
            if (processor.GetMask() & TE_MASK_BT_ECHO) m_echo = answer->echo;
        }
    }
    if (result == 0) {
        // The request is built before the answer is processed, so it picks files by the statuses
        // they had before this answer. A file that completes in this answer is therefore asked
        // about once more.
        BuildRequest(this, m_echo, &m_requestBlock);
        uint32_t handle = kNoRequest;
        const int32_t submitted = CallEngine<&EngineFunctionTable::submit_get_bt_task_info_set_opt>(
            engineTask, reinterpret_cast<const te_bt_task_info_request*>(m_requestBlock.data()),
            &handle);
        if (submitted == 0) {
            m_request = handle;
        } else if (handle != kNoRequest) {
            (void)CallEngine<&EngineFunctionTable::release_opt_result>(handle);
        }
        // Nothing has arrived to process yet; the usual way out of the first pass.
        if (submitted == 0 && !answer) return 0;
    }
    int32_t state = 0;
    uint64_t received = 0;
    uint32_t tick = 0;
    if (answer) {
        (void)processor.GetEngineTaskState(&state);
        (void)processor.GetReceivedBytes(&received);
        tick = processor.GetTick();
    }
    if (os::IsDebugOutputOn())
        os::DebugOutput("PendingTrack : CDownloadInterface::QueryBtTaskInfo(" +
                        std::to_string(engineTask) + ") : lResult = " + std::to_string(result) +
                        ", task_status : " + std::to_string(state) + ", recv_bytes : " +
                        std::to_string(received) + ", dwTickCount : " + std::to_string(tick));
    int processed = 0;
    if (result != 0) {
        // TE_ERROR_IGNORE changes neither the status nor the engine task. m_request is already
        // cleared, so the next pass submits again.
        if (result != TE_ERROR_IGNORE) {
            // The failure code is set before the status becomes Failed, so a listener of that
            // change finds it on the extra.
            CBtTaskExtra* extra = GetBtExtra();
            if (extra && result == TE_ERROR_NO_TASK)
                extra->SetFailureErrorCode(kFailureEngineTaskGone);
            if (CTaskBasic* basic = GetTaskBasic()) basic->SetStatus(TS_Failed);
            DestroyEngineTask();
        }
    } else if (answer) {
        processed = ProcessAnswer(*answer, &processor, pTick);
    }
    // The processor points into the answer, so it is detached before the engine frees that memory.
    processor.Detach();
    if (answer) (void)CallEngine<&EngineFunctionTable::release_bt_task_result_info_set>(answer);
    return processed;
}

// Turns one answer into task state. The files are refreshed first because the choice of status
// looks at them; then come the totals, the status, the seeding period, the detail and the stored
// sizes. It returns 0 when the task has lost its basic or extra, the state is not a known one, a
// restart was begun or the store refused the sizes.
int CBtTask::ProcessAnswer(const te_bt_task_info& info, CBtTaskResultInfoProcesser* processor,
                           uint32_t* pTick) {
    CTaskBasic* basic = GetTaskBasic();
    CBtTaskExtra* extra = GetBtExtra();
    if (!basic || !extra) return 0;
    // A status listener may shut the kernel down, which cuts the task from its
    // basic and its extra: the answer's processing holds both to its end.
    const os::ComPtr<CTaskBasic> heldBasic(basic);
    const os::ComPtr<CBtTaskExtra> heldExtra(extra);
    const bool full = std::exchange(m_fullRefresh, 0) != 0;
    if (pTick) *pTick = info.header.tick;
    // A negative size is skipped, as the cast would turn it into a huge unsigned one.
    if ((info.header.mask & 0x2) && info.max_temp_file_size >= 0)
        extra->SetMaxTemporaryFileSize(static_cast<uint64_t>(info.max_temp_file_size));
    (void)extra->RefreshFileListInfo(full, processor);
    RefreshP2spTransferFlags(processor);
    // s stays the status found before this answer decides anything, and n becomes the one to set.
    // n starts as s, which is what remains when the engine has stopped but a selected file is
    // still transferring.
    const uint32_t s = basic->GetStatusValue();
    uint32_t n = s;
    const int32_t state = info.state;
    if (state < 0) return 0;
    if (state <= 2) {
        n = TS_Started;
    } else if (state == TE_TASK_STATE_STOPPED) {
        bool transferring = false;
        for (uint32_t position : m_files.SelectedPositions()) {
            const CBtFile* file = extra->GetFileObject(position, false);
            if (file && file->GetStatusValue() == 2) transferring = true;
        }
        if (!transferring || s == TS_Stopped) n = TS_Stopped;
        // A stop of a task marked forbidden is reported as a failure with its own code.
        if (n == TS_Stopped && (extra->Record().flagWord & kExtraRecordForbidden)) {
            n = TS_Failed;
            extra->SetFailureErrorCode(kFailureForbidden);
        }
    } else if (state == TE_TASK_STATE_COMPLETE) {
        // A task that is already seeding is not measured against its files again.
        if (s == TS_Seeding || extra->AreSelectedFilesComplete()) {
            n = TS_Succeeded;
            m_earlyFinishRestarts = 0;
        } else {
            // The engine finished although selected files are incomplete.
            if (s == TS_StartPending) basic->SetStatus(TS_Started);
            // With a start waiting or a stop pending, someone else already decides what comes
            // next, so no restart is made. n becomes Stopped, and the code below either finishes
            // the stop or keeps the task waiting.
            if (s != TS_StartWaiting && s != TS_StopPending) return RestartAfterEarlyFinish();
            n = TS_Stopped;
        }
    } else if (state == TE_TASK_STATE_FAILED) {
        n = TS_Failed;
    } else {
        return 0;
    }
    uint32_t counters[6] = {info.resources_in_use, info.resources_total, info.connected_seeds,
                            info.connected_peers,  info.peers_total,     info.healthy_grade};
    // Only the first five figures are cleared when the task is not running; the sixth,
    // healthy_grade, keeps the engine's value.
    if (n != TS_Started) std::fill(counters, counters + 5, 0u);
    if (info.header.mask & TE_MASK_STATE)
        extra->SetPlayDispatchSupported((info.capability & 2) != 0);
    if (s != TS_Seeding) extra->RefreshChannelData(static_cast<uint32_t>(state), full, processor);
    CBtTaskStatusDetail* detail = EnsureStatusDetail();
    // Sizes: the engine counts from 0 for each engine task; only growth adds.
    UpdateReceiveValidSize(extra->GetSelectedReceivedSize(), true);
    // Both figures come from the previous answer. They must be read before UpdateDetailFromAnswer
    // overwrites them with the counts of this one.
    const uint64_t seenSent = detail ? GetSentSeen(detail) : 0;
    const uint64_t seenReceived = detail ? GetReceivedSeen(detail) : 0;
    const uint64_t sendTotal = AddGrowth(m_record.totalSendSize, info.sent, seenSent);
    const uint64_t receiveTotal = AddGrowth(m_record.totalReceiveSize, info.received, seenReceived);
    // Compared before UpdateReceiveSize changes the record, since afterwards the two would be
    // equal.
    const bool grew = receiveTotal > m_record.totalReceiveSize;
    UpdateSendSize(sendTotal, false);
    UpdateReceiveSize(receiveTotal, false);
    // The started-task scheduler reads this tick to tell a stalled task.
    if (grew || GetLastProgressTick() == 0) SetLastProgressTick(os::TickCount());
    // Any new data starts the count afresh, so the cap applies to early finishes in a row without
    // progress.
    if (grew) m_earlyFinishRestarts = 0;
    if (n == TS_Succeeded) {
        if (s != TS_Seeding) {
            SetCompletionTimeNow();
            SetDownloadingStartTick(0);
        }
        // The first pass that finds the task complete starts the seeding clock and sets Seeding.
        // Later passes find the tick set and leave n at Succeeded; the skip below then keeps
        // Seeding until ApplySeedingPeriod ends it.
        if (m_seedingStartTick == 0) {
            m_seedingStartTick = os::TickCount();
            n = TS_Seeding;
        }
    }
    if (n == TS_Failed && GetTaskMgr()) {
        // Losing the engine task while seeding does not undo a finished download, so the task ends
        // as Succeeded. The event is fired after that status is set. The nonzero tick keeps the
        // branch above from starting to seed again while it stands.
        if (s == TS_Seeding) {
            m_seedingStartTick = 0xFFFFFFFF;
            n = TS_Succeeded;
            DestroyEngineTask();
            basic->SetStatus(TS_Succeeded);
            if (IBtTaskServices* services = GetBtServices())
                services->FireBtTaskEvent(BtTaskEvent::SeedingFailed, Self());
        } else {
            extra->SetFailureErrorCode(MapEngineErrorCode(static_cast<int32_t>(info.failure_code)));
        }
    }
    UpdateResourceSize(extra->GetSelectedTotalSize(), true);
    UpdateFileCreated(info.file_created != 0);
    // Read again because s may be out of date by now, for instance after the seeding failure just
    // handled.
    const uint32_t current = basic->GetStatusValue();
    // A stop reported by the engine takes effect only if a stop was pending, a late Started must
    // not override a waiting start or a pending stop, and Seeding is ended by ApplySeedingPeriod
    // alone.
    const bool skip =
        (current != TS_StopPending && n == TS_Stopped) ||
        ((current == TS_StartWaiting || current == TS_StopPending) && n == TS_Started) ||
        current == TS_Seeding;
    if (!skip) basic->SetStatus(n);
    // A status listener that shut the kernel down cut the task loose: nothing
    // of it is stored or announced any more.
    if (GetTaskBasic() != basic) return 0;
    // It gets the status from before SetStatus and may change n, which the detail update then
    // uses.
    ApplySeedingPeriod(current, &n);
    if (detail) UpdateDetailFromAnswer(detail, info, n, current, counters);
    ITaskManagerServices* manager = GetTaskMgr();
    // The sizes of an active task are stored on full passes only; in between they live in
    // m_record.
    if (manager && (extra->IsPersistent()) && (full || !basic->IsActive())) {
        if (ITaskUpdateSink* sink = manager->GetUpdateSink()) {
            const HRESULT hr = sink->UpdateTaskBaseTotalReceiveSize(
                basic->GetTaskId(), static_cast<int64_t>(m_record.totalReceiveSize),
                static_cast<int64_t>(m_record.totalReceiveValidSize),
                static_cast<int64_t>(m_record.totalSendSize),
                static_cast<int64_t>(GetDownloadingPeriod()));
            if (FAILED(hr)) return 0;
        }
    }
    return 1;
}

// Takes the task through a stop and asks for a new start. The engine task is destroyed before
// that, so the start has to make a new one. The 0 returned here ends ProcessAnswer without totals
// or detail updates for this answer.
int CBtTask::RestartAfterEarlyFinish() {
    os::ComPtr<CTaskBasic> basic(GetTaskBasic());
    basic->SetStatus(TS_StopPending);
    basic->SetStatus(TS_Stopped);
    DestroyEngineTask();
    // An engine that keeps finishing without the files would restart forever.
    if (++m_earlyFinishRestarts > kMaxEarlyFinishRestarts) {
        // Cleared together with the failure, so a later start has the full number of restarts
        // again.
        m_earlyFinishRestarts = 0;
        if (CBtTaskExtra* extra = GetBtExtra())
            extra->SetFailureErrorCode(kFailureFinishedIncomplete);
        basic->SetStatus(TS_Failed);
        return 0;
    }
    (void)basic->StartAsync(nullptr, 0);
    return 0;
}

// Ends seeding when its time is over, and drops the engine task in the states that no longer need
// one. s is the status before this answer's change; *pStatus may be rewritten.
void CBtTask::ApplySeedingPeriod(uint32_t s, uint32_t* pStatus) {
    CTaskBasic* basic = GetTaskBasic();
    ITaskManagerServices* manager = GetTaskMgr();
    IBtTaskServices* services = GetBtServices();
    const uint32_t period = services ? services->GetScheduledSeedingPeriod() : 0xFFFFFFFF;
    // Seconds become tick milliseconds: a period of 60 gives 60000, and seeding goes on at exactly
    // that value. Without services the product wraps to 4294966296, about 49.7 days.
    const uint32_t limit = period * 1000u;
    // Unsigned subtraction gives the right distance even when the tick count has wrapped since the
    // start.
    const uint32_t elapsed = os::TickCount() - m_seedingStartTick;
    uint32_t& n = *pStatus;
    if (manager && s == TS_Seeding && elapsed > limit) {
        basic->SetStatus(TS_Succeeded);
        n = TS_Succeeded;
    }
    // A stop that arrives while a start is waiting only clears the old engine task; the task
    // itself goes on waiting.
    if (s == TS_StartWaiting && n == TS_Stopped) {
        DestroyEngineTask();
        n = TS_StartWaiting;
    }
    if (!manager) return;
    const bool stoppedWaiting = (s == TS_StopPending || s == TS_StartWaiting) &&
                                (n == TS_Stopped || n == TS_StandBy || n == 0);
    // A succeeded task keeps its engine task while the period lasts, because seeding runs on it.
    if ((n == TS_Succeeded && elapsed > limit) || n == TS_Failed || stoppedWaiting)
        DestroyEngineTask();
}

// Marks which files the engine currently feeds this way and announces those whose mark changed.
// Waiting, stopped and finished tasks are left as they are.
void CBtTask::RefreshP2spTransferFlags(CBtTaskResultInfoProcesser* processor) {
    CTaskBasic* basic = GetTaskBasic();
    CBtTaskExtra* extra = GetBtExtra();
    if (!basic || !extra || GetEngineTask() == NoEngineTask) return;
    const uint32_t s = basic->GetStatusValue();
    if (s == TS_StartWaiting || s == TS_StartPending || s == TS_StopPending || s == TS_Stopped ||
        s == TS_Succeeded || s == TS_Failed)
        return;
    // An answer without a valid list leaves fed empty, which switches the mark off for every file
    // that had it.
    uint32_t count = 0;
    const uint32_t* indices = nullptr;
    std::vector<uint32_t> fed;
    if (processor->GetP2spFileIndices(&count, &indices) == kRecordFieldValid && indices) {
        fed.resize(count);
        std::memcpy(fed.data(), indices, count * sizeof(uint32_t));
    }
    // The binary search below needs sorted indices. They are primitive indices, so each position
    // is translated before the lookup.
    std::sort(fed.begin(), fed.end());
    bool changed = false;
    for (uint32_t position = 0; position < m_files.Size(); ++position) {
        CBtFile* file = extra->GetFileObject(position, false);
        if (!file) continue;
        const bool on =
            std::binary_search(fed.begin(), fed.end(), m_files.GetPrimitiveIndex(position));
        // Only an operator someone asked for holds sources or a head-first time.
        CTaskFileOperator* fileOperator = file->GetFileOperatorObject();
        if (fileOperator && file->GetStatusValue() == 2) {
            fileOperator->PollMemberResourceInfo();
            if (on) fileOperator->RefreshMemberResources();
        }
        // Files whose mark stays the same end here, so the head-first time and the event belong to
        // a change only.
        if (!file->SetP2spTransfering(on)) continue;
        changed = true;
        if (on && fileOperator) fileOperator->ApplyVideoHeadFirstTime();
        if (IBtTaskServices* services = GetBtServices())
            services->FireBtFileEvent(BtFileEvent::P2spTransferingChanged, file);
    }
    CBtTaskStatusDetail* detail = EnsureStatusDetail();
    IBtTaskServices* services = GetBtServices();
    // One event covers the pass, however many files changed.
    if (changed && detail && services) services->FireBtStatusDetailChanged(detail, 0x40);
}

// Copies the figures into the detail, collecting what changed, and announces it at the end. n
// chooses how speeds are measured, and s tells whether the task was seeding.
void CBtTask::UpdateDetailFromAnswer(CBtTaskStatusDetail* detail, const te_bt_task_info& info,
                                     uint32_t n, uint32_t s, const uint32_t (&counters)[6]) {
    const uint32_t tick = info.header.tick;
    uint32_t download = 0;
    uint32_t upload = 0;
    if (n == TS_Started) {
        // A zero in the detail means nothing was counted before, so the sampler starts from 0 at
        // this tick. This reads the previous figure and has to stay ahead of SetReceiveSize below.
        if (GetReceivedSeen(detail) == 0) m_downloadSampler.Reset(0, tick);
        if (GetSentSeen(detail) == 0) m_uploadSampler.Reset(0, tick);
        m_downloadSampler.AddSample(info.received, tick);
        m_uploadSampler.AddSample(info.sent, tick);
        download = m_downloadSampler.GetSpeed();
        upload = m_uploadSampler.GetSpeed();
    } else if (s == TS_Seeding) {
        if (GetSentSeen(detail) == 0) m_uploadSampler.Reset(0, os::TickCount());
        m_uploadSampler.AddSampleNow(info.sent);
        upload = m_uploadSampler.GetSpeed();
    } else {
        // Neither loading nor seeding: both speeds are 0, and the samplers move to the present
        // counts so that later samples measure from here.
        m_downloadSampler.Reset(info.received, tick);
        m_uploadSampler.Reset(info.sent, tick);
    }
    // m gathers the bits for listeners of the detail, c those for the categories.
    uint32_t m = 0;
    uint32_t c = 0;
    const auto mark = [&](int changed, uint32_t common, uint32_t category) {
        if (!changed) return;
        m |= common;
        c |= category;
    };
    if (detail->SetDownloadSpeed(download)) {
        mark(1, 0x10, kTaskChangeDownloadSpeed);
        // A change to a nonzero speed sets the start tick to now, a change to zero clears it.
        // GetDownloadingPeriod is read further down, after this.
        SetDownloadingStartTick(download ? os::TickCount() : 0);
    }
    mark(detail->SetUploadSpeed(upload), 0x20, kTaskChangeUploadSpeed);
    mark(detail->SetReceiveSize(info.received, false), 0x1, kTaskChangeReceiveSize);
    mark(detail->SetSendSize(info.sent), 0x2, kTaskChangeSendSize);
    mark(detail->SetDownloadingPeriod(GetDownloadingPeriod()), 0x200, kTaskChangeDownloadingPeriod);
    mark(detail->SetTotalReceiveValidSize(m_record.totalReceiveValidSize, true), 0x4,
         kTaskChangeValidReceiveSize);
    // The remaining period is rounded up: size 130, valid 100 and speed 20 give (30 + 19) / 20 =
    // 2.
    const uint64_t size = m_record.resourceSize;
    const uint64_t valid = m_record.totalReceiveValidSize;
    // No speed, or nothing left (more received than the size): nothing to wait for.
    const uint64_t remaining =
        (download == 0 || valid >= size) ? 0 : (size - valid + download - 1) / download;
    mark(detail->SetRemainderPeriod(remaining), 0x400, kTaskChangeRemainingPeriod);
    // The category bit is 0, so this change reaches the detail's listeners but not the categories.
    mark(detail->SetFileCreated((m_record.flags & kTaskRecordFileCreated) != 0), 0x80, 0);
    mark(detail->SetResourceSize(size), 0x40, kTaskChangeResourceSize);
    mark(detail->SetTotalSendSize(m_record.totalSendSize), 0x8, kTaskChangeTotalSendSize);
    // These figures have their own bit set, sent through the BitTorrent event and not merged into
    // m.
    const uint32_t b = detail->SetBtFigures(counters);
    if (b & CBtTaskStatusDetail::kUsingResources) c |= kTaskChangeUsingResources;
    if (b & CBtTaskStatusDetail::kTotalResources) c |= kTaskChangeTotalResources;
    ITaskManagerServices* manager = GetTaskMgr();
    if (!manager) return;
    // Events go out after all setters, so a listener that reads the detail sees one consistent
    // answer.
    if (m) manager->FireTaskStatusDetailChanged(detail, m);
    IBtTaskServices* services = GetBtServices();
    if (b && services) services->FireBtStatusDetailChanged(detail, b);
    if (c) {
        if (ITaskCategoryManager* categories = manager->GetCategoryMgr())
            (void)categories->DispatchTaskChange(GetTaskBasic(), c);
    }
}

// The engine's received count as of the last answer, or 0 if the detail gives none.
uint64_t CBtTask::GetReceivedSeen(CBtTaskStatusDetail* detail) {
    uint64_t size = 0;
    (void)detail->GetReceiveSize(&size);
    return size;
}

// The same for the sent count.
uint64_t CBtTask::GetSentSeen(CBtTaskStatusDetail* detail) {
    uint64_t size = 0;
    (void)detail->GetSendSize(&size);
    return size;
}

}  // namespace ZkTorvane
