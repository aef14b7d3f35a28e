/*
 * Turns the values a task source hands over into a list of insert statements and afterwards tells
 * that source what became of them. Each family's builder first fetches its own m_values, then
 * calls BuildTaskBaseInsert, which calls back into the family's FillFamilyColumns to move texts
 * out of those values, and then adds the family's rows. The TaskBase statement has to stay first
 * in the list, because OnCompleted reads its result to decide whether the rows were kept. The
 * BitTorrent command also copies the seed file before its statements run, and Finish makes the
 * outcome of that copy the command's result.
 */
#include "storage/task/TaskCreateCommand.h"

#include <string>

#include "foundation/FileUtil.h"
#include "foundation/PathUtil.h"
#include "storage/ConfigurationStore.h"
#include "storage/task/P2spTaskInsertStatement.h"
#include "storage/task/SeedFileCopy.h"
#include "storage/task/TaskBaseInsertStatement.h"
#include "storage/task/TaskStorageCommand.h"

namespace ZkTorvane {
namespace {

constexpr char16_t kMaxTaskIdKey[] = u"MaxTaskId";

// Bound to its terminator, as the update builders bind their texts.
void SetText(CStorageStatement* statement, size_t index, const std::u16string& text) {
    statement->SetTextValue(index, text.c_str(), -1);
}

// 20 bytes, or NULL when the id is not known.
void SetId(CStorageStatement* statement, size_t index, const std::optional<CHashId20>& id) {
    // An unknown id sets no parameter at all, which leaves the column NULL.
    if (id) statement->SetBlobValue(index, id->Data(), CHashId20::kSize);
}

// The same value as SetText, taking the string over: the values were built for
// this insert and are not read again.
void TakeText(CStorageStatement* statement, size_t index, std::u16string& text) {
    // The string is handed over with its own length, so it is cut at the first NUL here: five
    // characters "ab\0cd" become "ab".
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    statement->SetTextValueFromString(index, std::move(text));
}

void TakeBlob(CStorageStatement* statement, size_t index, std::vector<uint8_t>& bytes) {
    statement->SetBlobValueFromVector(index, std::move(bytes));
}

// The two head-first columns at index and index + 1: -1 and 0 without a file operator.
void SetHeadFirst(CStorageStatement* statement, size_t index,
                  const std::optional<HeadFirstValues>& headFirst) {
    const HeadFirstValues values = headFirst.value_or(HeadFirstValues{});
    statement->SetInt32Param(index, values.time);
    statement->SetInt32Param(index + 1, values.status);
}

// No proxies give an empty blob, which the statement leaves unsealed, so such a task needs no key.
std::vector<uint8_t> ProxyBlob(const std::vector<TaskInsertProxy>& proxies) {
    std::vector<TaskProxyEntry> entries;
    for (const TaskInsertProxy& proxy : proxies)
        entries.push_back({proxy.kindBit, proxy.serialized});
    return BuildProxyBlob(entries);
}

}  // namespace

CTaskCreateCommand::~CTaskCreateCommand() = default;

// The family's m_values must be filled before this call, since FillFamilyColumns reads them. The
// id and the proxies are taken out of values first, because values is moved into the statement
// further down.
int64_t CTaskCreateCommand::BuildTaskBaseInsert(ITaskInsertSource* source,
                                                TaskBaseInsertValues&& values) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    m_source = os::ComPtr<ITaskInsertSource>(source);
    const int64_t task = values.taskId;
    std::vector<uint8_t> proxy = ProxyBlob(values.proxies);
    TaskBaseFamilyColumns family;
    FillFamilyColumns(&family);
    // Proxies carry credentials: the statement has them sealed on the worker
    // before they reach the file.
    EmplaceStatement<CTaskBaseInsertStatement>(std::move(values), std::move(family),
                                               std::move(proxy));

    // The high-water mark only rises: a task committed after one with a higher
    // counter must not lower it, or a later run would hand out that id again.
    const int64_t counter = (task >> 26) & 0x3FFFFFF;
    // The counter is the id without its low 26 bits: 335544611, which is (5 << 26) | 0x123, gives
    // 5. A source without a store gets no counter statement, and neither does a counter that is
    // not above the stored one.
    if (CConfigurationStore* store = source->GetConfigurationStore()) {
        if (auto raise = store->BuildRaiseStatement(kMaxTaskIdKey, counter))
            AddStatement(std::move(raise));
    }
    m_taskId = task;
    return task;
}

// The id is set by BuildTaskBaseInsert, so the command has to be built before it is queued; until
// then the key is -1 cast to unsigned.
int CTaskCreateCommand::GetAbsorptionKey(uint64_t* pKey) {
    *pKey = static_cast<uint64_t>(m_taskId);
    return 1;
}

void CTaskCreateCommand::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    // A failed statement rolled the whole list back, so the TaskBase row (the
    // first statement) stands exactly when the insert was kept. The result alone
    // does not tell: a failed seed copy keeps the rows.
    const auto& statements = GetStatements();
    // All four conditions are needed: the list may be empty or its first entry null, and a first
    // statement that succeeded counts for nothing once the list was rolled back.
    const bool kept = !WasRolledBack() && !statements.empty() && statements.front() &&
                      statements.front()->GetResult() == 1;
    if (!kept) TraceLostWrite("CTaskCreateCommand", m_taskId, result);
    if (m_source) m_source->OnInsertCompleted(result, kept);
}

// The values are fetched before BuildTaskBaseInsert, whose call to FillFamilyColumns moves the
// URLs and two fields of extra away. What is read from extra after that, such as the cookie and
// the request header, is left alone there.
HRESULT CP2spTaskSaveCommand::BuildP2spTaskInsert(IP2spTaskInsertSource* source,
                                                  TaskBaseInsertValues&& base) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    source->GetP2spValues(&m_values);
    const int64_t task = BuildTaskBaseInsert(source, std::move(base));
    P2spTaskRowValues row;
    row.taskId = task;
    // Without extra the row keeps the defaults of P2spTaskRowValues, and both taskFlags bits below
    // go unread.
    if (auto& extra = m_values.extra) {
        row.resourceUsageStrategy = extra->resourceUsageStrategy;
        row.resourceReportStrategy = extra->resourceReportStrategy;
        row.cookie = std::move(extra->cookie);
        // Cuts the cookie at its first NUL, as the other texts are cut, before it is handed over
        // for sealing.
        row.cookie.resize(std::char_traits<char16_t>::length(row.cookie.c_str()));
        // Bit 2 of taskFlags sets this column and bit 16 sets fileNameFixed: flags of 18 set both
        // to 1, flags of 2 only this one.
        row.originResourceSupportRange = (m_values.taskFlags & 2) ? 1 : 0;
        row.receiveOriginResourceSize = extra->receiveOriginResourceSize;
        row.originResourceRetryInterval = extra->originResourceRetryInterval;
        row.originResourceRetryTimes = extra->originResourceRetryTimes;
        row.originResourceThreadCount = extra->originResourceThreadCount;
        row.downloadSpeedLimit = extra->downloadSpeedLimit;
        row.fileNameFixed = (m_values.taskFlags & 16) ? 1 : 0;
        row.httpRequestHeader = BuildHttpRequestHeaderBlob(extra->httpRequestHeader);
        const HeadFirstValues headFirst = extra->headFirst.value_or(HeadFirstValues{});
        row.videoHeadFirstTime = headFirst.time;
        row.videoHeadFirstStatus = headFirst.status;
        row.resourceQuerySize = extra->resourceQuerySize;
    }
    // Cookies and request headers carry credentials: the statement has them
    // sealed before they reach the file.
    EmplaceStatement<CP2spTaskInsertStatement>(std::move(row));
    return S_OK;
}

void CP2spTaskSaveCommand::FillFamilyColumns(TaskBaseFamilyColumns* c) {
    c->url = std::move(m_values.url);
    c->referenceUrl = std::move(m_values.referenceUrl);
    c->cid = m_values.cid;
    c->gcid = m_values.gcid;
    c->namingType = m_values.namingType;
    c->urlCodePage = static_cast<int32_t>(m_values.urlCodePage);
    c->referenceUrlCodePage = static_cast<int32_t>(m_values.referenceUrlCodePage);
    auto& extra = m_values.extra;
    // The columns below then keep their defaults: NULL for the query id, the statistics URL and
    // the channel data, -1 for the code page.
    if (!extra) return;
    // An all-zero id means there is none, and is stored as NULL instead of 20 zero bytes.
    if (!extra->resourceQueryCid.IsZero()) c->resourceQueryCid = extra->resourceQueryCid;
    c->statisticsReferenceUrl = std::move(extra->statisticsReferenceUrl);
    c->optionalChannelDataSize = std::move(extra->optionalChannelDataSize);
    c->statisticsReferenceUrlCodePage = static_cast<int32_t>(extra->statisticsReferenceUrlCodePage);
}

// FillFamilyColumns moves only the three URLs out of m_values, so the seed path, info hash and
// file list can still be used after BuildTaskBaseInsert. The info hash must stay intact even
// longer: CopySeedFile reads it on the worker.
HRESULT CBtTaskSaveCommand::BuildBtTaskInsert(IBtTaskInsertSource* source,
                                              TaskBaseInsertValues&& base) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    source->GetBtValues(&m_values);
    const int64_t task = BuildTaskBaseInsert(source, std::move(base));
    source->SetSeedFileCopyState(1);
    m_seedSource = m_values.seedFilePath;
    // Without a configuration folder the torrent stays where it is: a bare file
    // name would land it in whatever the working folder is.
    std::u16string folder = (m_values.extraFlags & 2) ? u"" : source->GetBtConfigurationFolder();
    // With equal paths CopySeedFile reports success without copying anything.
    if (folder.empty()) {
        m_seedDestination = m_seedSource;
    } else {
        if (folder.back() != u'/') folder += u'/';
        std::string hex;
        m_values.infoHash.ToHexString(&hex);
        // The name comes from the info hash alone, so the same torrent lands on the same file
        // again: 20 bytes of 0xAB give 40 digits "ABAB...AB.torrent". Hex digits are ASCII, so
        // widening them one by one is enough.
        m_seedDestination = folder + std::u16string(hex.begin(), hex.end()) + u".torrent";
    }
    // The source learns the path now, before the worker has put a file there; Finish reports later
    // whether the copy succeeded.
    source->UpdateSeedFile(m_seedDestination);

    auto bt = std::make_unique<CStorageStatement>(StatementId::kInsertBtTask);
    bt->SetInt64Param(0, task);
    // Copied with SetText, not moved with TakeText, because CopySeedFile still needs the path.
    SetText(bt.get(), 1, m_seedDestination);
    bt->SetBlobValue(2, m_values.infoHash.Data(), CHashId20::kSize);
    bt->SetBlobValueFromVector(3, BuildFileOrderBlob(m_values.downloadFileOrder));
    TakeText(bt.get(), 4, m_values.trackerText);
    TakeText(bt.get(), 5, m_values.displayName);
    AddStatement(std::move(bt));

    // The loop moves texts and channel data out of each file, so m_values.files cannot be used for
    // a second build.
    for (BtFileInsertValues& file : m_values.files) {
        auto s = std::make_unique<CStorageStatement>(StatementId::kInsertBtFile);
        s->SetInt64Param(0, task);
        s->SetInt32Param(1, file.status);
        s->SetInt32Param(2, static_cast<int32_t>(file.primitiveIndex));
        s->SetInt32Param(3, 1);
        s->SetInt32Param(4, file.selected);
        TakeText(s.get(), 5, file.filePath);
        TakeText(s.get(), 6, file.fileName);
        s->SetInt64Param(7, file.fileSize);
        s->SetInt64Param(8, file.fileOffset);
        s->SetInt64Param(9, file.receivedSize);
        SetId(s.get(), 10, file.cid);
        SetId(s.get(), 11, file.gcid);
        TakeBlob(s.get(), 12, file.optionalChannelDataSize);
        SetHeadFirst(s.get(), 13, file.headFirst);
        AddStatement(std::move(s));
    }
    return S_OK;
}

// The content ids stay NULL, and the naming type and code pages keep the defaults of
// TaskBaseFamilyColumns.
void CBtTaskSaveCommand::FillFamilyColumns(TaskBaseFamilyColumns* c) {
    c->url = std::move(m_values.seedUrl);
    c->referenceUrl = std::move(m_values.seedReferenceUrl);
    c->statisticsReferenceUrl = std::move(m_values.statisticsReferenceUrl);
}

bool CBtTaskSaveCommand::CopySeedFile() const {
    std::u16string folder;
    zk::win32::GetFileFolder(&folder, m_seedDestination.c_str());
    // Runs before the comparison below, so the folder is made for a seed that stays in place too.
    if (!folder.empty()) zk::win32::CreateDirectoryTree(folder.c_str());
    if (m_seedDestination == m_seedSource) return true;
    return PlaceSeedFileCopy(m_seedSource, m_seedDestination, m_values.infoHash);
}

// The copy's outcome is only stored for Finish; the inserts run either way. A failed copy
// therefore leaves a task with its rows and a failure code, not a lost task.
HRESULT CBtTaskSaveCommand::Execute() {
    m_seedCopied = CopySeedFile();
    return CTaskCreateCommand::Execute();
}

int CBtTaskSaveCommand::Finish(HRESULT* pResult) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    // The cast holds because BuildBtTaskInsert is what sets the source here, and it takes an
    // IBtTaskInsertSource.
    auto* source = static_cast<IBtTaskInsertSource*>(GetSource());
    if (m_seedCopied) {
        source->SetSeedFileCopyState(2);
        source->OnSeedFileCopied();
        *pResult = S_OK;
        return 1;
    }
    source->SetSeedFileCopyState(3);
    source->OnSeedFileCopyFailed(kSeedCopyFailureCode);
    *pResult = kSeedFileNotCopied;
    return 1;
}

HRESULT CEmuleTaskSaveCommand::BuildEmuleTaskInsert(IEmuleTaskInsertSource* source,
                                                    TaskBaseInsertValues&& base) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    source->GetEmuleValues(&m_values);
    const int64_t task = BuildTaskBaseInsert(source, std::move(base));
    auto s = std::make_unique<CStorageStatement>(StatementId::kInsertEmuleTask);
    s->SetInt64Param(0, task);
    s->SetBlobValue(1, m_values.fileHash.data(), m_values.fileHash.size());
    TakeText(s.get(), 2, m_values.configureFilePath);
    // Fills parameters 3 and 4.
    SetHeadFirst(s.get(), 3, m_values.headFirst);
    AddStatement(std::move(s));
    return S_OK;
}

void CEmuleTaskSaveCommand::FillFamilyColumns(TaskBaseFamilyColumns* c) {
    c->url = std::move(m_values.link);
    c->referenceUrl = std::move(m_values.referenceUrl);
    c->cid = m_values.cid;
    c->gcid = m_values.gcid;
    c->statisticsReferenceUrl = std::move(m_values.statisticsReferenceUrl);
}

}  // namespace ZkTorvane
