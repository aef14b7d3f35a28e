// CBtTask's file selection: which files of the torrent are downloaded.
#include <algorithm>

#include "engine/DownloadInterface.h"
#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/BtTaskStatusDetail.h"
#include "family/bt/file/BtFile.h"
#include "platform/Clock.h"
#include "task/basic/TaskBasic.h"
#include "task/channel/TaskChannelInfo.h"
#include "task/core/TaskColumnWrite.h"
#include "task/fileop/TaskFileOperator.h"

namespace ZkTorvane {

namespace {

// Status detail change masks of the common list.
constexpr uint32_t kDetailValidSize = 0x4;
constexpr uint32_t kDetailResourceSize = 0x40;

// The last part of a selection change: bytes a newly selected file's operator
// counted already leave the tracked details, so that they are not counted twice.
void TakeCountedBytesBack(CTaskChannelInfo* info, CTaskFileOperator* fileOperator) {
    // The subtraction needs the channel info, but the fold at the end does not, so a null info
    // skips only this loop.
    if (info) {
        for (const auto& detail : info->GetTrackedDetails()) {
            uint32_t type = 0;
            (void)detail->GetResourceType(&type);
            const uint64_t counted = fileOperator->GetResourceTypeBytes(type);
            // All bits set marks a type the operator has no count for; that detail stays as it is.
            if (counted == ~uint64_t{0}) continue;
            const uint64_t size = detail->GetDownloadSizeValue();
            // The sizes are unsigned, so the difference is clamped at zero: a detail at 500 with
            // 200 counted goes to 300, while one at 100 with 200 counted goes to 0 and does not
            // wrap to a huge size.
            detail->UpdateDownloadSize(size > counted ? size - counted : 0, os::TickCount());
        }
    }
    fileOperator->FoldCurrentIntoSaved();
}

}  // namespace

// Replaces the whole selection: files whose positions are not passed end up deselected. The list
// may come unsorted, with duplicates and with positions past the end; ApplySelection gets it
// ascending, unique and in range. With six files, {5, 1, 1, 9} becomes {1, 5}. A list with nothing
// usable returns kEmptySelection and changes nothing.
HRESULT CBtTask::SetDownloadFile(const uint32_t* positions, uint32_t count) {
    if (!positions) return E_INVALIDARG;
    if (!GetTaskMgr()) return E_FAIL;
    if (count < 1) return kEmptySelection;
    std::vector<uint32_t> sorted(positions, positions + count);
    std::sort(sorted.begin(), sorted.end());
    // std::unique drops only adjacent duplicates, so the sort has to come first; the lower_bound
    // below relies on the same order.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // A selection with no file of the task would deselect everything and pass
    // for a complete download.
    sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), m_files.Size()), sorted.end());
    if (sorted.empty()) return kEmptySelection;
    return ApplySelection(std::move(sorted));
}

// Expects ascending, unique, in-range positions. The file table and the extra's totals change
// first, then the engine, storage, the task's sizes and its status; events fire after these, and
// the file operators are adjusted last.
HRESULT CBtTask::ApplySelection(std::vector<uint32_t> positions) {
    // Destroying the engine task may drop the last reference but ours.
    os::ComPtr<ITask> self(static_cast<ITask*>(this));
    ITaskManagerServices* manager = GetTaskMgr();  // SetDownloadFile checked it
    CBtTaskExtra* extra = GetBtExtra();
    CTaskBasic* basic = GetTaskBasic();
    std::vector<uint32_t> selected;
    std::vector<uint32_t> deselected;
    size_t next = 0;
    for (uint32_t position = 0; position < m_files.Size(); ++position) {
        // A single pass over both sequences: next moves on only when its position is met. With {1,
        // 3} and four files, the flags are off, on, off, on. A duplicate would block the walk, as
        // {1, 1, 3} would never get past the second 1 and file 3 would be deselected.
        const bool on = next < positions.size() && positions[next] == position;
        if (on) ++next;
        // Only positions for which the table returns true go into the two lists, so the later
        // steps work on differences and not on the whole selection.
        if (!m_files.SetSelected(position, on, false)) continue;
        (on ? selected : deselected).push_back(position);
        CBtFile* file = extra ? extra->GetFileObject(position, false) : nullptr;
        if (!file) continue;
        // ~x + 1 is the two's complement negative, so adding it subtracts modulo 2^64: deselecting
        // a 30-byte file takes a total of 130 to 100.
        const uint64_t size = on ? file->GetSize() : ~file->GetSize() + 1;
        const uint64_t received = on ? file->GetReceivedSize() : ~file->GetReceivedSize() + 1;
        extra->AddSelectedFileSize(size);
        extra->AddSelectedReceivedSize(received);
    }
    // Choosing the same files again ends here, with no engine call, storage update or event.
    if (selected.empty() && deselected.empty()) return S_OK;
    if (GetEngineTask() != NoEngineTask) {
        // The engine is given the complete new selection, while the storage update below gets only
        // the positions that changed.
        const std::vector<uint32_t> indices = SelectedPrimitiveIndices();
        (void)CallEngine<&EngineFunctionTable::reset_bt_task_need_download_file>(
            GetEngineTask(), static_cast<uint32_t>(indices.size()),
            indices.empty() ? nullptr : indices.data());
    }
    // A task without an extra counts as persistent, so its selection is still stored.
    const bool persistent = !extra || extra->IsPersistent();
    if (persistent && basic) {
        std::vector<uint32_t> on;
        std::vector<uint32_t> off;
        m_files.MapPositionsToPrimitiveIndices(selected, &on);
        m_files.MapPositionsToPrimitiveIndices(deselected, &off);
        (void)SubmitTaskUpdate(manager->GetCommandExecutor(), [&](CTaskStorageCommand& c) {
            return c.UpdateBtFileDownloadSelection(basic->GetTaskId(), on, off) == 1 ? S_FALSE
                                                                                     : S_OK;
        });
    }
    // The two flags carry the outcome down to the detail events, which fire only once the status
    // is settled.
    bool validChanged = false;
    bool sizeChanged = false;
    CBtTaskStatusDetail* detail = EnsureStatusDetail();
    if (extra) {
        UpdateReceiveValidSize(extra->GetSelectedReceivedSize(), true);
        // Stored too: a reload must not bring back the old selection's size.
        (void)SetResourceSize(extra->GetSelectedTotalSize(), true);
        if (detail) {
            validChanged = detail->SetTotalReceiveValidSize(m_record.totalReceiveValidSize, true);
            sizeChanged = detail->SetResourceSize(m_record.resourceSize);
        }
    }
    // Read once: the checks below go by the status before this change, even after SetStatus.
    const uint32_t status = basic ? basic->GetStatusValue() : 0;
    if (extra && status != TS_Started) {
        if (CTaskChannelInfo* info = extra->ChannelInfo()) info->RecountChannelSizes();
        extra->RefreshFileChannels();
    }
    if (basic && extra) {
        const bool complete = extra->AreSelectedFilesComplete();
        const bool finished = status == TS_Succeeded || status == TS_Seeding;
        // Deselecting the last unfinished file can complete a task that is not running, so it
        // succeeds here without a start. An active task is left alone.
        if (complete && !finished && !basic->IsActive()) {
            SetCompletionTimeNow();
            basic->SetStatus(TS_Succeeded);
        } else if (!complete && finished) {
            // A seeding task still has its engine task, which is stopped before it is destroyed.
            // The task then stays stopped: nothing here starts the download of the added file.
            if (status == TS_Seeding) {
                (void)StopEngineTask();
                DestroyEngineTask();
            }
            basic->SetStatus(TS_Stopped);
        }
    }
    if (IBtTaskServices* services = GetBtServices()) {
        services->FireBtTaskEvent(BtTaskEvent::DownloadFileChanged, Self());
        // File events need the extra's tracked flag as well; newly selected files are announced
        // before deselected ones.
        if (extra && extra->IsFileTrackedFlag()) {
            for (const auto* list : {&selected, &deselected})
                for (uint32_t position : *list)
                    if (CBtFile* file = extra->GetFileObject(position, false))
                        services->FireBtFileEvent(BtFileEvent::DownloadChanged, file);
        }
    }
    if (detail && validChanged) manager->FireTaskStatusDetailChanged(detail, kDetailValidSize);
    if (detail && sizeChanged) manager->FireTaskStatusDetailChanged(detail, kDetailResourceSize);
    if ((validChanged || sizeChanged) && persistent) {
        ITaskUpdateSink* sink = manager->GetUpdateSink();
        if (sink && basic &&
            FAILED(sink->UpdateTaskBaseTotalReceiveSize(
                basic->GetTaskId(), static_cast<int64_t>(m_record.totalReceiveSize),
                static_cast<int64_t>(m_record.totalReceiveValidSize),
                static_cast<int64_t>(m_record.totalSendSize),
                static_cast<int64_t>(GetDownloadingPeriod()))))
            return S_OK;
    }
    if (!extra) return S_OK;
    CTaskChannelInfo* info = extra->ChannelInfo();
    // A deselected file gives up its operator's resources, and its transfer event fires only if
    // clearing the flag returns true.
    for (uint32_t position : deselected) {
        CBtFile* file = extra->GetFileObject(position, false);
        if (!file) continue;
        file->ReleaseOperatorResources();
        if (file->SetP2spTransfering(false) && GetBtServices())
            GetBtServices()->FireBtFileEvent(BtFileEvent::P2spTransferingChanged, file);
    }
    for (uint32_t position : selected) {
        CBtFile* file = extra->GetFileObject(position, false);
        CTaskFileOperator* fileOperator = file ? file->EnsureFileOperator() : nullptr;
        if (fileOperator) TakeCountedBytesBack(info, fileOperator);
    }
    return S_OK;
}

}  // namespace ZkTorvane
