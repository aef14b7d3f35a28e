/*
 * Rebuilds eD2k tasks from stored rows: a task is made for a loaded basic, an extra is attached to
 * it, and the base and detail columns are then read into the two. Columns are taken by position
 * through successive reads, so the order of the calls must match the load statements. Tasks or
 * extras of another family are recognized by a failed cast and are refused or left alone.
 */
#include "family/emule/EmuleTaskLoadFamily.h"

#include <algorithm>
#include <cstring>

#include "family/emule/EmuleTask.h"
#include "family/emule/EmuleTaskExtra.h"
#include "task/load/FileOperatorColumns.h"

namespace ZkTorvane {

namespace {

// Null for another family's task as well as for null, so every caller checks the result before
// using it.
CEmuleTask* EmuleOf(CTaskT* task) { return dynamic_cast<CEmuleTask*>(task); }

// A stored 20-byte id; a NULL or short column leaves the id not valid.
void ReadId(CTaskRowReader& row, CHashId20* pId, uint32_t validBit, uint32_t* pFlags) {
    std::span<const uint8_t> bytes;
    // The size is checked before the copy, so a blob of 19 or 21 bytes sets neither the id nor its
    // valid bit.
    if (!row.ReadBlob(&bytes) || bytes.size() != CHashId20::kSize) return;
    *pId = CHashId20(bytes.data(), bytes.size());
    *pFlags |= validBit;
}

}  // namespace

HRESULT CEmuleTaskLoadFamily::CreateTaskForBasic(CTaskBasic* basic, CTaskT** ppTask) {
    if (!ppTask) return E_INVALIDARG;
    *ppTask = nullptr;
    CEmuleTask* task = nullptr;
    HRESULT hr = CEmuleTask::CreateForBasic(basic, m_manager, &task);
    if (FAILED(hr)) return hr;
    *ppTask = task;
    return S_OK;
}

HRESULT CEmuleTaskLoadFamily::CreateExtraForTask(CTaskT* task, ILoadedExtra** ppExtra) {
    if (!ppExtra) return E_INVALIDARG;
    *ppExtra = nullptr;
    CEmuleTask* emule = EmuleOf(task);
    if (!emule) return E_INVALIDARG;
    // Holds a reference only for the length of this call; the caller gets a pointer it does not
    // own.
    os::ComPtr<CEmuleTaskExtra> extra;
    HRESULT hr = CEmuleTaskExtra::CreateForTask(emule, m_manager, &extra);
    if (FAILED(hr)) return hr;
    *ppExtra = extra.Get();  // the task holds it
    return S_OK;
}

ILoadedExtra* CEmuleTaskLoadFamily::FindExtra(CTaskT* task) {
    CEmuleTask* emule = EmuleOf(task);
    return emule ? emule->EmuleExtra() : nullptr;
}

void CEmuleTaskLoadFamily::ReadBaseColumns(CTaskT* task, CTaskRowReader& row) {
    CEmuleTask* emule = EmuleOf(task);
    if (!emule) return;
    CEmuleTaskRecord& record = emule->Record();
    row.ReadText(&record.link);
    ReadId(row, &record.cid, CEmuleTaskRecord::kCidValid, &record.idFlags);
    ReadId(row, &record.gcid, CEmuleTaskRecord::kGcidValid, &record.idFlags);
    row.ReadText(&record.referenceUrl);
    row.ReadText(&record.configurationFilePath);
    std::span<const uint8_t> hash;
    // A blob of any other length leaves the record's hash as it was.
    if (row.ReadBlob(&hash) && hash.size() == record.fileHash.size())
        std::copy(hash.begin(), hash.end(), record.fileHash.begin());
}

void CEmuleTaskLoadFamily::ReadDetailColumns(CTaskT*, ILoadedExtra* extra, CTaskRowReader& row,
                                             CSecretSealer&) {
    auto* emule = dynamic_cast<CEmuleTaskExtra*>(extra);
    if (!emule) return;
    std::u16string url;
    if (row.ReadText(&url)) emule->LoadStatisticsReferenceUrl(std::move(url));
    // The file operator exists only for what it must hold; without one the
    // readers just move past their columns.
    CTaskFileOperator* fileOperator =
        HoldsFileOperatorValues(row) ? emule->EnsureFileOperator() : nullptr;
    // These two follow the order of the columns and run even with a null operator, because
    // skipping one would shift the next read.
    ReadOptionalChannelDataSize(row, fileOperator);
    ReadVideoHeadFirst(row, fileOperator);
}

}  // namespace ZkTorvane
