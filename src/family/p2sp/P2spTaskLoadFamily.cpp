/*
 * Turns stored P2SP rows into live objects for the task loader: a task for a basic, an extra for
 * that task, then the column values read into the records of both. Columns are taken by position,
 * so the order of the reads has to match the order in which the load statement selects them. A
 * column that cannot be read is passed over without failing the load. Sealed columns that do not
 * open are marked on the extra and reported, and the rest of the row is still read.
 */
#include "family/p2sp/P2spTaskLoadFamily.h"

#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskExtra.h"
#include "platform/text/Text.h"
#include "storage/secret/SecretColumns.h"
#include "task/basic/TaskBasic.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/load/FileOperatorColumns.h"
#include "task/load/TaskLoader.h"

namespace ZkTorvane {

namespace {

// The cast is unchecked: the task has to be a CP2spTask, as those made by CreateTaskForBasic are.
CP2spTask* P2spTaskOf(CTaskT* task) { return static_cast<CP2spTask*>(task); }

// A 20-byte id column; anything else (NULL, another length) is no id.
std::optional<CHashId20> ReadId(CTaskRowReader& row) {
    std::span<const uint8_t> bytes;
    // The length test comes before the bytes are used: a blob of 16 bytes gives nullopt, not a
    // padded id.
    if (!row.ReadBlob(&bytes) || bytes.size() != CHashId20::kSize) return std::nullopt;
    return CHashId20(bytes.data(), bytes.size());
}

}  // namespace

HRESULT CP2spTaskLoadFamily::CreateTaskForBasic(CTaskBasic* basic, CTaskT** ppTask) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppTask) return E_INVALIDARG;
    *ppTask = nullptr;
    CP2spTask* task = nullptr;
    HRESULT hr = CP2spTask::CreateForBasic(basic, m_manager, &task);
    if (FAILED(hr)) return hr;
    *ppTask = task;
    return S_OK;
}

// The pointer handed out carries no reference. The local ComPtr lets go at return, so the extra
// lives only as long as the task holds it.
HRESULT CP2spTaskLoadFamily::CreateExtraForTask(CTaskT* task, ILoadedExtra** ppExtra) {
    ZK_ASSERT_THREAD(m_thread);
    if (!task || !ppExtra) return E_INVALIDARG;
    *ppExtra = nullptr;
    os::ComPtr<CP2spTaskExtra> extra;
    HRESULT hr = CP2spTaskExtra::CreateForTask(P2spTaskOf(task), m_manager, &extra);
    if (FAILED(hr)) return hr;
    *ppExtra = extra.Get();  // held by the task
    return S_OK;
}

ILoadedExtra* CP2spTaskLoadFamily::FindExtra(CTaskT* task) {
    ZK_ASSERT_THREAD(m_thread);
    return task ? P2spTaskOf(task)->GetP2spExtra() : nullptr;
}

void CP2spTaskLoadFamily::ReadBaseColumns(CTaskT* task, CTaskRowReader& row) {
    ZK_ASSERT_THREAD(m_thread);
    CP2spTask* p2sp = P2spTaskOf(task);
    CP2spTaskRecord& record = p2sp->GetP2spRecord();
    std::u16string text;
    // Text is stored only when its read succeeds, so the shared buffer cannot carry the URL over
    // into the reference URL.
    if (row.ReadText(&text)) (void)p2sp->UpdateUrl(text);
    if (row.ReadText(&text)) (void)p2sp->UpdateReferenceUrl(text);
    (void)p2sp->UpdateCid(ReadId(row));
    (void)p2sp->UpdateGcid(ReadId(row));
    row.ReadUInt32(&record.namingType);
    int64_t flag = 0;
    // Any non-zero number sets the flag and 0 clears it; a failed read leaves the flag as it was.
    if (row.ReadInt64(&flag)) (void)p2sp->UpdateP2spFlag(kP2spFileNameFixed, flag != 0);
    if (row.ReadInt64(&flag)) (void)p2sp->UpdateP2spFlag(kP2spOriginSupportsRange, flag != 0);
    row.ReadUInt32(&record.urlCodePage);
    row.ReadUInt32(&record.referenceUrlCodePage);
}

void CP2spTaskLoadFamily::ReadDetailColumns(CTaskT*, ILoadedExtra* loaded, CTaskRowReader& row,
                                            CSecretSealer& sealer) {
    ZK_ASSERT_THREAD(m_thread);
    auto* extra = static_cast<CP2spTaskExtra*>(loaded);
    CP2spTaskExtraRecord& r = extra->GetP2spRecord();
    row.ReadUInt32(&r.originResourceRetryInterval);
    row.ReadUInt32(&r.originResourceRetryTimes);
    row.ReadUInt32(&r.resourceUsageStrategy);
    row.ReadUInt32(&r.resourceReportStrategy);
    // A column without a 20-byte id leaves the record's id untouched.
    if (std::optional<CHashId20> cid = ReadId(row)) r.resourceQueryCid = *cid;
    row.ReadText(&r.statisticsReferenceUrl);
    row.ReadUInt64(&r.receiveOriginResourceSize);
    // The cookie and the request header are sealed at rest; one that does not
    // open is kept as stored, never taken as empty.
    if (FAILED(ReadSecretText(sealer, row.GetRow(), row.GetColumn(), &r.cookie))) {
        // The mark is kept per property: a damaged cookie blocks the cookie's getter and setter,
        // while the request header stays usable.
        extra->MarkSecretUnopened(kP2spPropertyCookie);
        ReportUnopenedColumn(row, "Cookie");
    }
    // ReadSecretText gets the row and column as arguments and does not move the reader, so the
    // column is stepped over here, whether it opened or not. Without this the thread count would
    // be read from the cookie's column.
    row.Skip(1);
    row.ReadUInt32(&r.originResourceThreadCount);
    row.ReadUInt32(&r.downloadSpeedLimit);
    // Every stored task has the operator's columns (written -1 and 0 without one).
    CTaskFileOperator* fileOperator = extra->GetFileOperatorObject();
    ReadOptionalChannelDataSize(row, fileOperator);
    std::vector<uint8_t> header;
    const HRESULT opened = ReadSecretBlob(sealer, row.GetRow(), row.GetColumn(), &header);
    if (FAILED(opened)) {
        extra->MarkSecretUnopened(kP2spPropertyRequestHeader);
        ReportUnopenedColumn(row, "HttpRequestHeader");
    } else if (opened == S_OK) {
        // Only S_OK brings a header; another success code leaves the record's header alone. The
        // length is passed along because the bytes have no terminator.
        r.httpRequestHeader = os::FromUtf8(
            std::string_view(reinterpret_cast<const char*>(header.data()), header.size()));
        std::fill(header.begin(), header.end(), uint8_t{0});
    }
    row.Skip(1);
    ReadVideoHeadFirst(row, fileOperator);
    // This size belongs to resourceQueryCid, which was read much earlier; the two columns are not
    // adjacent.
    row.ReadUInt64(&r.resourceQuerySize);
    row.ReadUInt32(&r.statisticsReferenceUrlCodePage);
}

}  // namespace ZkTorvane
