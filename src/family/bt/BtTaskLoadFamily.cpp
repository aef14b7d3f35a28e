/*
 * Rebuilds a task from its stored rows: the task object, its extra, the base and detail columns,
 * then the selection and details of each file. The extra is created for an existing task, and file
 * details find their file through the extra's task and its file table, so an index the table
 * doesn't know is skipped. Stored file rows carry primitive indices, which are turned into
 * positions here. FinishFileDetails closes the load by telling the extra that it is complete.
 */
#include "family/bt/BtTaskLoadFamily.h"

#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/file/BtFile.h"
#include "family/bt/torrent/TorrentNames.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/load/FileOperatorColumns.h"
#include "task/record/TaskBlobDecoders.h"

namespace ZkTorvane {

namespace {

CBtTask* BtTaskOf(CTaskT* task) { return static_cast<CBtTask*>(task); }

// Splits at newlines and drops empty pieces: "a\n\nb" gives a and b, and an empty text gives no
// trackers. A last piece without a newline is kept.
std::vector<std::u16string> SplitTrackers(const std::u16string& text) {
    std::vector<std::u16string> trackers;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find(u'\n', begin);
        if (end == std::u16string::npos) end = text.size();
        if (end > begin) trackers.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return trackers;
}

}  // namespace

HRESULT CBtTaskLoadFamily::CreateTaskForBasic(CTaskBasic* basic, CTaskT** ppTask) {
    if (!ppTask) return E_INVALIDARG;
    *ppTask = nullptr;
    os::ComPtr<CBtTask> task;
    const HRESULT hr = CBtTask::CreateForBasic(basic, m_owner, &task);
    if (FAILED(hr)) return hr;
    // The basic holds the task.
    *ppTask = task.Get();
    return S_OK;
}

HRESULT CBtTaskLoadFamily::CreateExtraForTask(CTaskT* task, ILoadedExtra** ppExtra) {
    if (!task || !ppExtra) return E_INVALIDARG;
    *ppExtra = nullptr;
    os::ComPtr<CBtTaskExtra> extra;
    const HRESULT hr = CBtTaskExtra::CreateForTask(BtTaskOf(task), m_owner, &extra);
    if (FAILED(hr)) return hr;
    // The task holds the extra.
    *ppExtra = extra.Get();
    return S_OK;
}

ILoadedExtra* CBtTaskLoadFamily::FindExtra(CTaskT* task) {
    return task ? BtTaskOf(task)->GetBtExtra() : nullptr;
}

// The read calls name no column, so their order has to match the column order of the query. A
// failed read leaves the task's present value in place.
void CBtTaskLoadFamily::ReadBaseColumns(CTaskT* task, CTaskRowReader& row) {
    CBtTask* bt = BtTaskOf(task);
    std::u16string text;
    if (row.ReadText(&text)) bt->Record().seedFile = text;
    if (row.ReadText(&text)) bt->SetTrackers(SplitTrackers(text));
    if (row.ReadText(&text)) bt->Record().displayName = text;
}

void CBtTaskLoadFamily::ReadDetailColumns(CTaskT*, ILoadedExtra* extra, CTaskRowReader& row,
                                          CSecretSealer&) {
    auto* bt = static_cast<CBtTaskExtra*>(extra);
    CBtTaskExtraRecord& record = bt->Record();
    std::u16string text;
    if (row.ReadText(&text)) record.seedUrl = text;
    if (row.ReadText(&text)) record.referenceUrl = text;
    if (row.ReadText(&text)) record.statisticsReferenceUrl = text;
    std::span<const uint8_t> blob;
    // The blob is read before its size is tested, so a wrong length still uses up the column; the
    // info id is then left unset rather than copied from too few bytes.
    if (row.ReadBlob(&blob) && blob.size() == record.infoId.size()) bt->SetInfoId(blob.data());
    if (row.ReadBlob(&blob)) bt->SetLoadedDownloadFileOrder(DecodeDownloadFileOrder(blob));
}

void CBtTaskLoadFamily::ReadFileDownload(CTaskT* task, uint32_t index, bool download,
                                         bool baseOnly) {
    CBtFileTable& table = BtTaskOf(task)->FileTable();
    uint32_t position = table.FindByPrimitiveIndex(index, table.Size(), table.Size());
    if (position == CBtFileTable::kNoIndex) {
        // An unknown index is appended: with 3 entries in the table, the new one takes position 3.
        // Size() is saved first because adding the entry changes it, and both calls must address
        // the same position.
        position = table.Size();
        table.SetSelected(position, download, true);
        table.SetPrimitiveIndex(position, index);
        return;
    }
    // For a file already in the table, a base-only load keeps the current selection; otherwise the
    // stored flag replaces it.
    if (!baseOnly) table.SetSelected(position, download, false);
}

void CBtTaskLoadFamily::ReadFileDetails(ILoadedExtra* extra, uint32_t index, CTaskRowReader& row) {
    auto* bt = static_cast<CBtTaskExtra*>(extra);
    CBtTask* task = bt->GetBtTask();
    if (!task) return;
    const uint32_t position = task->FindFileByPrimitiveIndex(index, 0, task->FileTable().Size());
    if (position == CBtFileTable::kNoIndex) return;
    CBtFile* file = bt->GetFileObject(position, true);
    if (!file) return;
    // Shared by several columns, so each update depends on its own read succeeding; otherwise the
    // preceding column's number could be applied to the wrong field.
    uint64_t value = 0;
    if (row.ReadUInt64(&value)) file->UpdateFileSize(value);
    if (row.ReadUInt64(&value)) file->UpdateOffset(value);
    uint64_t increase = 0;
    if (row.ReadUInt64(&value)) file->UpdateReceivedSize(value, true, &increase);
    uint32_t status = 0;
    if (row.ReadUInt32(&status)) file->UpdateStatus(status);
    // Stored names are outside data as much as the torrent was.
    std::u16string text;
    if (row.ReadText(&text)) file->UpdateFilePath(SanitizeTorrentPath(text));
    if (row.ReadText(&text)) file->UpdateFileName(SanitizeTorrentComponent(text));
    std::span<const uint8_t> blob;
    // Only a blob of exactly 20 bytes is accepted, as UpdateCid gets a bare pointer and no length.
    if (row.ReadBlob(&blob) && blob.size() == CHashId20::kSize) file->UpdateCid(blob.data());
    if (row.ReadBlob(&blob) && blob.size() == CHashId20::kSize) file->UpdateGcid(blob.data());
    // A file gets an operator only for stored operator values: a torrent of
    // many files needs none per file.
    CTaskFileOperator* fileOperator = file->GetFileOperatorObject();
    if (!fileOperator && HoldsFileOperatorValues(row)) fileOperator = file->EnsureFileOperator();
    // fileOperator may still be null here; both readers are called either way.
    ReadOptionalChannelDataSize(row, fileOperator);
    ReadVideoHeadFirst(row, fileOperator);
    // Comes after the last update, as the values just applied were read from the stored row.
    file->MarkSaved();
}

void CBtTaskLoadFamily::FinishFileDetails(CTaskT*, ILoadedExtra* extra) {
    static_cast<CBtTaskExtra*>(extra)->FinishLoading();
}

}  // namespace ZkTorvane
