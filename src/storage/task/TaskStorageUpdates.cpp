// The builders of CTaskStorageCommand: one property group each, bound as the
// statement table's update of that group expects.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Conversions.h"
#include "storage/sql/NumbersStatement.h"
#include "storage/sql/SqlFragment.h"
#include "storage/sql/StatementTable.h"
#include "storage/task/TaskStorageCommand.h"

namespace ZkTorvane {
namespace {

// Length in bytes of the ids bound below. The callers' pointers carry no length of their own, so a
// non-null id must point at 20 readable bytes.
constexpr size_t kIdLength = 20;

// Writes the lowest byte first whatever the byte order of the machine, so 0x01020304 becomes 04 03
// 02 01. Both blob layouts below rest on this.
void PutUInt32(uint32_t value, std::vector<uint8_t>* pOut) {
    for (int shift = 0; shift < 32; shift += 8)
        pOut->push_back(static_cast<uint8_t>(value >> shift));
}

// The overload is chosen by the exact argument type. A uint32_t would convert equally well to
// int32_t and int64_t and fail to compile as ambiguous, which is why callers cast code pages to
// int32_t first.
void BindValue(CStorageStatement* statement, size_t index, int32_t value) {
    statement->SetInt32Param(index, value);
}
void BindValue(CStorageStatement* statement, size_t index, int64_t value) {
    statement->SetInt64Param(index, value);
}
// A terminated text, or NULL for a null pointer.
void BindValue(CStorageStatement* statement, size_t index, const char16_t* text) {
    statement->SetTextValue(index, text, -1);
}
// Takes an owned string, so a caller can pass text built on the spot. An empty string goes in as a
// text of length zero, not as a null pointer.
void BindValue(CStorageStatement* statement, size_t index, std::u16string text) {
    statement->SetTextValueFromString(index, std::move(text));
}
// A 20-byte id, or NULL for a null pointer.
void BindValue(CStorageStatement* statement, size_t index, const uint8_t* id) {
    // The length drops to 0 together with the pointer, so a null id never claims 20 bytes.
    statement->SetBlobValue(index, id, id ? kIdLength : 0);
}
void BindValue(CStorageStatement* statement, size_t index, std::vector<uint8_t> bytes) {
    statement->SetBlobValueFromVector(index, std::move(bytes));
}

// Binds the values to ?1, ?2, ... in order, each by its type.
template <class... Values>
void Bind(CStorageStatement* statement, Values&&... values) {
    // Setter indexes count from 0 while SQL parameters count from 1. The comma fold runs left to
    // right, so Bind(s, cookie, task) puts the cookie at index 0 (?1) and the task at index 1
    // (?2). Swapping two arguments of the same type compiles and writes the wrong columns.
    size_t index = 0;
    (BindValue(statement, index++, std::forward<Values>(values)), ...);
}

}  // namespace

// Each record is a 4-byte length, the 4-byte kindBit and the serialized bytes. The length counts
// its own 8 header bytes: 3 serialized bytes of kind 2 give 0B 00 00 00, 02 00 00 00, then the 3
// bytes.
std::vector<uint8_t> BuildProxyBlob(std::span<const TaskProxyEntry> proxies) {
    std::vector<TaskProxyEntry> ordered(proxies.begin(), proxies.end());
    // Sorting a copy leaves the caller's span untouched and makes the blob independent of the
    // order of different kinds. The stable sort keeps entries of equal kindBit in the order they
    // came in.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.kindBit < b.kindBit; });
    std::vector<uint8_t> blob;
    for (const TaskProxyEntry& proxy : ordered) {
        // An entry without serialized data leaves no record, not even a header, so a list of only
        // such entries yields an empty blob.
        if (proxy.serialized.empty()) continue;
        PutUInt32(static_cast<uint32_t>(proxy.serialized.size() + 8), &blob);
        PutUInt32(proxy.kindBit, &blob);
        blob.insert(blob.end(), proxy.serialized.begin(), proxy.serialized.end());
    }
    return blob;
}

// Position in the blob is the order itself, four bytes per entry with no count in front: {2, 0}
// becomes 02 00 00 00 00 00 00 00. An empty order gives an empty blob.
std::vector<uint8_t> BuildFileOrderBlob(std::span<const uint32_t> order) {
    std::vector<uint8_t> blob;
    blob.reserve(order.size() * 4);
    for (uint32_t value : order) PutUInt32(value, &blob);
    return blob;
}

std::vector<uint8_t> BuildHttpRequestHeaderBlob(std::u16string_view header) {
    std::string utf8;
    // The length is passed along because a string view need not end in a terminator.
    zk::win32::WideToUtf8(header.data(), header.size(), &utf8);
    return std::vector<uint8_t>(utf8.begin(), utf8.end());
}

// Every statement added this way also sets m_taskId. The field holds a single id and the last
// builder called wins, so one command should carry updates of one task only. Builders use the
// returned pointer just to bind values and never free it.
CStorageStatement* CTaskStorageCommand::Append(StatementId id, int64_t task) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    m_taskId = task;
    return EmplaceStatement(id);
}

// The argument types become the statement's template arguments, so a retry update creates
// CNumbersStatement<int32_t, int32_t, int64_t>. Changing a parameter's width therefore changes the
// statement type as well; the values go in the order given, with the task where the SQL expects
// it.
template <class... Numbers>
void CTaskStorageCommand::AppendNumbers(StatementId id, int64_t task, Numbers... numbers) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    m_taskId = task;
    EmplaceStatement<CNumbersStatement<Numbers...>>(id, numbers...);
}

HRESULT CTaskStorageCommand::UpdateTaskBaseUrl(int64_t task, const char16_t* url,
                                               const char16_t* referenceUrl, uint32_t urlCodePage,
                                               uint32_t referenceCodePage) {
    // Null addresses are replaced by empty text here, whereas UpdateTaskBaseUrls passes null
    // through and stores NULL.
    Bind(Append(StatementId::kUpdateTaskBaseUrl, task), url ? url : u"",
         referenceUrl ? referenceUrl : u"", static_cast<int32_t>(urlCodePage),
         static_cast<int32_t>(referenceCodePage), task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateP2spTaskOriginResourceRetryTimes(int64_t task, int32_t times,
                                                                    int32_t interval) {
    AppendNumbers(StatementId::kUpdateP2spTaskOriginResourceRetryTimes, task, times, interval,
                  task);
    return S_OK;
}

// The many groups of one value (a 32-bit or 64-bit number, a text): ?1 the
// value, ?2 the task. Each builder runs the statement of its own name.
#define ZK_NUMBER_UPDATE(Name, Type)                              \
    HRESULT CTaskStorageCommand::Name(int64_t task, Type value) { \
        AppendNumbers(StatementId::k##Name, task, value, task);   \
        return S_OK;                                              \
    }
// The name is pasted behind "k" to form the StatementId, so a new entry in the list needs both a
// declared method and an enumerator of the matching name.
#define ZK_INT32_UPDATE(Name) ZK_NUMBER_UPDATE(Name, int32_t)
// The width is part of the method's signature and must agree with the declaration in the class, or
// the definition does not compile.
#define ZK_INT64_UPDATE(Name) ZK_NUMBER_UPDATE(Name, int64_t)
// A null value reaches the pointer overload of BindValue and stores NULL, which differs from
// storing an empty text.
#define ZK_TEXT_UPDATE(Name)                                                 \
    HRESULT CTaskStorageCommand::Name(int64_t task, const char16_t* value) { \
        Bind(Append(StatementId::k##Name, task), value, task);               \
        return S_OK;                                                         \
    }

// clang-format off
ZK_INT32_UPDATE(UpdateP2spTaskResourceUsageStrategy)
ZK_INT32_UPDATE(UpdateP2spTaskResourceReportStrategy)
ZK_INT32_UPDATE(UpdateP2spTaskOriginResourceThreadCount)
ZK_INT32_UPDATE(UpdateP2spTaskDownloadSpeedLimit)
ZK_TEXT_UPDATE(UpdateTaskBaseSavePath)
ZK_TEXT_UPDATE(UpdateTaskBaseName)
ZK_INT32_UPDATE(UpdateTaskBaseNamingType)
ZK_INT32_UPDATE(UpdateP2spTaskFileNameFixed)
ZK_TEXT_UPDATE(UpdateTaskBaseDescription)
ZK_INT32_UPDATE(UpdateTaskBaseFileCreated)
ZK_INT64_UPDATE(UpdateTaskBaseResourceSize)
ZK_INT64_UPDATE(UpdateP2spTaskReceiveOriginResourceSize)
ZK_INT64_UPDATE(UpdateTaskBaseCompletionTime)
ZK_INT32_UPDATE(UpdateTaskBaseUserRead)
ZK_INT32_UPDATE(UpdateTaskBaseFileSafetyFlag)
ZK_INT32_UPDATE(UpdateTaskBasePlayable)
ZK_INT32_UPDATE(UpdateTaskBaseFailureErrorCode)
ZK_INT32_UPDATE(UpdateTaskBaseOpenOnComplete)
ZK_INT32_UPDATE(UpdateTaskBaseSpecialType)
ZK_INT32_UPDATE(UpdateTaskBaseVipResourceEnableNecessary)
ZK_INT32_UPDATE(UpdateTaskBaseForbidden)
ZK_INT32_UPDATE(UpdateTaskBaseCreationRequestType)
ZK_INT64_UPDATE(UpdateTaskBaseConsumedVipSize)
ZK_TEXT_UPDATE(UpdateEmuleTaskConfigureFilePath)
// clang-format on

#undef ZK_INT32_UPDATE
#undef ZK_INT64_UPDATE
#undef ZK_TEXT_UPDATE
#undef ZK_NUMBER_UPDATE

HRESULT CTaskStorageCommand::UpdateTaskBaseResourceQueryCid(int64_t task, const uint8_t* cid,
                                                            int64_t size) {
    // The id and its size travel in one statement, so they change together. A null cid stores NULL
    // but still writes the size.
    Bind(Append(StatementId::kUpdateResourceQueryCidAndSize, task), cid, size, task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateTaskBaseStatisticsReferenceUrl(int64_t task, const char16_t* url,
                                                                  uint32_t codePage) {
    Bind(Append(StatementId::kUpdateTaskBaseStatisticsReferenceUrl, task), url,
         static_cast<int32_t>(codePage), task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateP2spTaskCookie(int64_t task, const char16_t* cookie) {
    CStorageStatement* s = Append(StatementId::kUpdateP2spTaskCookie, task);
    Bind(s, cookie, task);
    // The index is the zero-based position used by Bind: 0 is the cookie, 1 would be the task. If
    // the bound values are reordered, this index has to move with them.
    s->MarkSecret(0);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateP2spTaskHttpRequestHeader(int64_t task,
                                                             std::u16string_view header) {
    CStorageStatement* s = Append(StatementId::kUpdateP2spTaskHttpRequestHeader, task);
    // The header is bound as a UTF-8 blob rather than as text, unlike the cookie.
    Bind(s, BuildHttpRequestHeaderBlob(header), task);
    s->MarkSecret(0);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateTaskBaseCid(int64_t task, const uint8_t* cid) {
    Bind(Append(StatementId::kUpdateTaskBaseCid, task), cid, task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateTaskBaseGcid(int64_t task, const uint8_t* gcid) {
    Bind(Append(StatementId::kUpdateTaskBaseGcid, task), gcid, task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateTaskBaseStatus(int64_t task, int32_t status,
                                                  int64_t changeTime) {
    AppendNumbers(StatementId::kUpdateTaskBaseStatus, task, status, changeTime, task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateP2spTaskOriginResourceSupportRange(int64_t task, int32_t flag) {
    AppendNumbers(StatementId::kUpdateP2spTaskOriginResourceSupportRange, task, flag, task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateTaskBaseTotalReceiveSize(int64_t task, int64_t receive,
                                                            int64_t valid, int64_t send,
                                                            int64_t period) {
    // The binding order differs from the parameter order: send goes ahead of valid. A call with
    // 10, 9, 8, 7 binds 10, 8, 9, 7 and then the task. All are 64-bit, so the compiler would not
    // notice a swap.
    AppendNumbers(StatementId::kUpdateTaskBaseTotalReceiveSize, task, receive, send, valid, period,
                  task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateTaskBaseRemovingToRecycleTime(int64_t task, int64_t time,
                                                                 int64_t changeTime) {
    AppendNumbers(StatementId::kUpdateTaskBaseRemovingToRecycleTime, task, time, changeTime, task);
    return S_OK;
}

// Works on any CStorageCommand and therefore cannot record the task; a CTaskStorageCommand must
// set m_taskId itself. It adds two statements, the block records first and the channel sizes
// second.
void AppendBlockInfoStatements(CStorageCommand* command, int64_t task,
                               std::span<const uint8_t> blockRecords,
                               std::span<const int64_t, 5> receiveSizes) {
    // The records are copied into a vector because the span does not own them and the command may
    // run after the caller's buffer is gone.
    Bind(command->EmplaceStatement(StatementId::kUpdateTaskBaseBlockInfo),
         std::vector<uint8_t>(blockRecords.begin(), blockRecords.end()), task);
    // The fixed extent of the span guarantees that indexes 0 to 4 exist, so no size check is
    // needed.
    command
        ->EmplaceStatement<CNumbersStatement<int64_t, int64_t, int64_t, int64_t, int64_t, int64_t>>(
            StatementId::kUpdateTaskBaseChannelReceiveSizes, receiveSizes[0], receiveSizes[1],
            receiveSizes[2], receiveSizes[3], receiveSizes[4], task);
}

HRESULT CTaskStorageCommand::UpdateTaskBaseBlockInfo(int64_t task,
                                                     std::span<const uint8_t> blockRecords,
                                                     std::span<const int64_t, 5> receiveSizes) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    // Append is bypassed here, so its thread check and the recording of the task are repeated by
    // hand.
    m_taskId = task;
    AppendBlockInfoStatements(this, task, blockRecords, receiveSizes);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateTaskBaseProxy(int64_t task,
                                                 std::span<const TaskProxyEntry> proxies) {
    CStorageStatement* s = Append(StatementId::kUpdateTaskBaseProxy, task);
    // The bound value is the whole blob, so an empty proxy list replaces what was stored instead
    // of leaving it alone.
    Bind(s, BuildProxyBlob(proxies), task);
    s->MarkSecret(0);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateTaskBaseOptionalChannelDataSize(int64_t task,
                                                                   std::vector<uint8_t> data) {
    Bind(Append(StatementId::kUpdateTaskBaseOptionalChannelDataSize, task), std::move(data), task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateTaskBaseOwnerProductId(int64_t task, uint32_t id,
                                                          int backgroundOwner) {
    // The top bit carries the background flag and the low 31 bits the id. Id 5 with the flag set
    // gives 0x80000005, stored as the signed number -2147483643. A top bit already set in the id
    // is masked off, so it cannot pass for the flag.
    const uint32_t word = (id & 0x7FFFFFFFu) | (backgroundOwner ? 0x80000000u : 0u);
    AppendNumbers(StatementId::kUpdateTaskBaseOwnerProductId, task, static_cast<int32_t>(word),
                  task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateTaskBaseUserData(int64_t task, std::string_view data) {
    // Copied by length, so zero bytes inside the data survive.
    Bind(Append(StatementId::kUpdateTaskBaseUserData, task),
         std::vector<uint8_t>(data.begin(), data.end()), task);
    return S_OK;
}

// The results are easy to misread: S_OK means the list was empty and nothing was added, S_FALSE
// means a statement was added. Both count as success for SUCCEEDED.
HRESULT CTaskStorageCommand::UpdateBtFileDownload(int64_t task,
                                                  std::span<const uint32_t> fileIndexes,
                                                  int download) {
    // Returns before Append, so an empty list leaves m_taskId as it was.
    if (fileIndexes.empty()) return S_OK;
    // Any non-zero argument is stored as 1.
    const int32_t flag = download ? 1 : 0;
    if (fileIndexes.size() == 1) {
        AppendNumbers(StatementId::kUpdateBtFileDownload, task, flag, task,
                      static_cast<int32_t>(fileIndexes[0]));
        return S_FALSE;
    }
    // Two or more indexes share one statement, so a large selection does not add a statement per
    // file.
    CStorageStatement* s = Append(StatementId::kUpdateBtFileDownloadList, task);
    Bind(s, flag, task);
    s->SetTextParam(1, CSqlFragment().AppendIdList(fileIndexes));
    return S_FALSE;
}

HRESULT CTaskStorageCommand::UpdateBtFileDownloadSelection(int64_t task,
                                                           std::span<const uint32_t> selected,
                                                           std::span<const uint32_t> deselected) {
    // Set up front because with both lists empty no statement is added and nothing else would
    // record the task.
    m_taskId = task;
    // Here S_FALSE means that nothing was added, the reverse of UpdateBtFileDownload, whose
    // results are dropped below. One empty list is fine: its call simply adds nothing.
    if (selected.empty() && deselected.empty()) return S_FALSE;
    (void)UpdateBtFileDownload(task, selected, 1);
    (void)UpdateBtFileDownload(task, deselected, 0);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateBtTaskTracker(int64_t task,
                                                 std::span<const std::u16string> trackers) {
    CStorageStatement* s = Append(StatementId::kUpdateBtTaskTracker, task);
    std::u16string joined;
    for (size_t i = 0; i < trackers.size(); ++i) {
        // The newline goes between entries only, so "a" and "b" become "a\nb" with none at the
        // end. An entry that itself contains a newline could not be told from two entries. No
        // trackers at all gives an empty text, not NULL.
        if (i) joined.push_back(u'\n');
        joined += trackers[i];
    }
    Bind(s, std::move(joined), task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateBtTaskDisplayName(int64_t task, std::u16string_view name) {
    // Copied into a string because the view may lack a terminator, which the pointer overload of
    // BindValue relies on.
    Bind(Append(StatementId::kUpdateBtTaskDisplayName, task), std::u16string(name), task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateBtFileSizeAndOffset(int64_t task, int32_t fileIndex,
                                                       int64_t size, int64_t offset) {
    AppendNumbers(StatementId::kUpdateBtFileSizeAndOffset, task, size, offset, task, fileIndex);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateBtFileStatus(int64_t task, std::span<const uint32_t> fileIndexes,
                                                int32_t status) {
    // The list statement serves a single index too; there is no separate form for one file as in
    // UpdateBtFileDownload.
    CStorageStatement* s = Append(StatementId::kUpdateBtFileStatusList, task);
    Bind(s, status, task);
    s->SetTextParam(3, CSqlFragment().AppendIdList(fileIndexes));
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateBtFileReceivedSize(int64_t task, int32_t fileIndex,
                                                      int64_t size) {
    // m_taskId alone does not tell two files of one task apart, so the index is kept beside it.
    m_fileIndex = fileIndex;
    AppendNumbers(StatementId::kUpdateBtFileReceivedSize, task, size, task, fileIndex);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateBtFileCid(int64_t task, int32_t fileIndex, const uint8_t* cid,
                                             const uint8_t* gcid) {
    // Each id may be null independently of the other, and a null one overwrites its column with
    // NULL.
    Bind(Append(StatementId::kUpdateBtFileCid, task), cid, gcid, task, fileIndex);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateBtFileOptionalChannelDataSize(int64_t task, int32_t fileIndex,
                                                                 std::vector<uint8_t> data) {
    Bind(Append(StatementId::kUpdateBtFileOptionalChannelDataSize, task), std::move(data), task,
         fileIndex);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateTaskBaseUrls(int64_t task, const char16_t* url,
                                                const char16_t* referenceUrl,
                                                const char16_t* statisticsReferenceUrl) {
    Bind(Append(StatementId::kUpdateTaskBaseUrls, task), url, referenceUrl, statisticsReferenceUrl,
         task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateBtTaskDownloadFileOrderData(int64_t task,
                                                               std::span<const uint32_t> order) {
    Bind(Append(StatementId::kUpdateBtTaskDownloadFileOrderData, task), BuildFileOrderBlob(order),
         task);
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateVideoHeadFirst(int64_t task, int32_t fileIndex, int32_t value,
                                                  uint32_t taskType,
                                                  const HeadFirstStatements& statements) {
    // An unknown type is refused before any field changes or any statement is added, so the
    // command stays as it was.
    if (taskType < 1 || taskType > 3) return E_FAIL;
    const StatementId id = taskType == 1   ? statements.p2sp
                           : taskType == 2 ? statements.btFile
                                           : statements.emule;
    // Reset to 0 for the other types, so that an index left by an earlier call on this command
    // does not linger.
    m_fileIndex = taskType == 2 ? fileIndex : 0;
    // Only the BtFile statement addresses a row by task and file index, so it takes three values;
    // the others take two and ignore fileIndex.
    if (taskType == 2) {
        AppendNumbers(id, task, value, task, fileIndex);
    } else {
        AppendNumbers(id, task, value, task);
    }
    return S_OK;
}

HRESULT CTaskStorageCommand::UpdateVideoHeadFirstTime(int64_t task, int32_t fileIndex,
                                                      int32_t value, uint32_t taskType) {
    // The braces fill HeadFirstStatements by position: p2sp, btFile, emule. All three are
    // StatementIds, so a wrong order would compile and update another table.
    return UpdateVideoHeadFirst(task, fileIndex, value, taskType,
                                {StatementId::kUpdateP2spTaskVideoHeadFirstTime,
                                 StatementId::kUpdateBtFileVideoHeadFirstTime,
                                 StatementId::kUpdateEmuleTaskVideoHeadFirstTime});
}

HRESULT CTaskStorageCommand::UpdateVideoHeadFirstStatus(int64_t task, int32_t fileIndex,
                                                        int32_t value, uint32_t taskType) {
    return UpdateVideoHeadFirst(task, fileIndex, value, taskType,
                                {StatementId::kUpdateP2spTaskVideoHeadFirstStatus,
                                 StatementId::kUpdateBtFileVideoHeadFirstStatus,
                                 StatementId::kUpdateEmuleTaskVideoHeadFirstStatus});
}

}  // namespace ZkTorvane
