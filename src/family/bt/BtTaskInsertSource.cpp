/*
 * Adapts a live task to what its insert command asks for. GetBtValues copies the task record, the
 * extra's record and one row per existing file object into a plain value struct; the remaining
 * methods pass the outcome of the insert and of the torrent copy back to the task, its extra or
 * its services. The extra, the services and the task manager may each be absent, and every use of
 * them is guarded by a null check.
 */
#include "family/bt/BtTaskInsertSource.h"

#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/file/BtFile.h"
#include "task/fileop/TaskFileOperator.h"

namespace ZkTorvane {

namespace {

// Puts a newline between entries but none at the end: two trackers a and b give "a\nb", and an
// empty list gives an empty string.
std::u16string JoinTrackers(const std::vector<std::u16string>& trackers) {
    std::u16string text;
    for (size_t i = 0; i < trackers.size(); ++i) {
        if (i) text += u'\n';
        text += trackers[i];
    }
    return text;
}

// A null id becomes nullopt, which keeps an id that is not yet known distinct from one of 20 zero
// bytes.
std::optional<CHashId20> IdOf(const uint8_t* id) {
    if (!id) return std::nullopt;
    return CHashId20(id, CHashId20::kSize);
}

}  // namespace

os::ComPtr<CBtTaskInsertSource> CBtTaskInsertSource::Create(CBtTask* task) {
    return os::ComObject<CBtTaskInsertSource>::Create(task);
}

// Both members point to the same task: the ComPtr keeps it alive, and the raw pointer gives access
// to CBtTask's own methods without a cast.
CBtTaskInsertSource::CBtTaskInsertSource(CBtTask* task)
    : m_taskReference(static_cast<ITask*>(task)), m_task(task) {}

CConfigurationStore* CBtTaskInsertSource::GetConfigurationStore() {
    ITaskManagerServices* manager = m_task->GetTaskMgr();
    return manager ? manager->GetConfigurationStore() : nullptr;
}

void CBtTaskInsertSource::OnInsertCompleted(HRESULT, bool rowsKept) {
    if (!rowsKept) m_task->OnInsertNotKept();
}

void CBtTaskInsertSource::GetBtValues(BtTaskInsertValues* pValues) {
    BtTaskInsertValues& v = *pValues;
    v.seedFilePath = m_task->Record().seedFile;
    v.trackerText = JoinTrackers(m_task->Trackers());
    v.displayName = m_task->Record().displayName;
    CBtTaskExtra* extra = m_task->GetBtExtra();
    // Without an extra, only the torrent path, trackers and display name are filled; the file list
    // gets no rows.
    if (!extra) return;
    const CBtTaskExtraRecord& record = extra->Record();
    v.seedUrl = record.seedUrl;
    v.seedReferenceUrl = record.referenceUrl;
    v.statisticsReferenceUrl = record.statisticsReferenceUrl;
    v.infoHash = CHashId20(record.infoId.data(), record.infoId.size());
    // The extra keeps the order as positions; the values carry primitive indices, so the table
    // translates them.
    m_task->FileTable().MapPositionsToPrimitiveIndices(extra->DownloadFileOrder(),
                                                       &v.downloadFileOrder);
    const CBtFileTable& table = m_task->FileTable();
    for (uint32_t position = 0; position < extra->GetFileEntryCount(); ++position) {
        CBtFile* file = extra->GetFileObject(position, false);
        // A position without a file object gets no row, so v.files can be shorter than the entry
        // count. Match rows by primitiveIndex, not by their place in the vector.
        if (!file) continue;
        BtFileInsertValues row;
        row.status = static_cast<int32_t>(file->GetStatusValue());
        row.primitiveIndex = table.GetPrimitiveIndex(position);
        row.selected = table.IsSelected(position) ? 1 : 0;
        row.filePath = file->GetPath();
        row.fileName = file->GetName();
        row.fileSize = static_cast<int64_t>(file->GetSize());
        row.fileOffset = static_cast<int64_t>(file->GetOffset());
        row.receivedSize = static_cast<int64_t>(file->GetReceivedSize());
        row.cid = IdOf(file->GetCidIfKnown());
        row.gcid = IdOf(file->GetGcidIfKnown());
        if (CTaskFileOperator* fileOperator = file->GetFileOperatorObject()) {
            row.optionalChannelDataSize = fileOperator->SaveOptionalChannelDataSize();
            // Starts at 0 because the call's result is ignored. headFirst itself is set only when
            // the file has an operator.
            uint32_t status = 0;
            (void)fileOperator->GetHeadFirstStatus(&status);
            row.headFirst = HeadFirstValues{fileOperator->GetVideoHeadFirstTime(),
                                            static_cast<int32_t>(status)};
        }
        v.files.push_back(std::move(row));
    }
}

std::u16string CBtTaskInsertSource::GetBtConfigurationFolder() {
    IBtTaskServices* services = m_task->GetBtServices();
    return services ? services->GetBtConfigurationFolder() : std::u16string();
}

void CBtTaskInsertSource::SetSeedFileCopyState(uint32_t state) {
    if (CBtTaskExtra* extra = m_task->GetBtExtra()) extra->SetSeedFileCopyState(state);
}

void CBtTaskInsertSource::UpdateSeedFile(const std::u16string& path) {
    m_task->Record().seedFile = path;
}

void CBtTaskInsertSource::OnSeedFileCopied() {
    IBtTaskServices* services = m_task->GetBtServices();
    if (services)
        services->FireBtTaskEvent(BtTaskEvent::SeedFileCopied, static_cast<IBtTask*>(m_task));
}

void CBtTaskInsertSource::OnSeedFileCopyFailed(int32_t failureCode) {
    // The cast keeps the bits of a negative code: -1 is passed on as 0xFFFFFFFF.
    if (CBtTaskExtra* extra = m_task->GetBtExtra())
        extra->SetFailureErrorCode(static_cast<uint32_t>(failureCode));
}

}  // namespace ZkTorvane
