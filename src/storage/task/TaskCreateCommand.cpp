#include "storage/task/TaskCreateCommand.h"

#include <string>

#include "foundation/FileUtil.h"
#include "foundation/PathUtil.h"
#include "storage/ConfigurationStore.h"
#include "storage/task/SeedFileCopy.h"
#include "storage/task/TaskStorageCommand.h"

namespace ZkTorvane {
namespace {

constexpr char16_t kMaxTaskIdKey[] = u"MaxTaskId";

// kInsertTaskBase parameter indexes (placeholder ?n is index n-1).
enum TaskBaseParam : size_t {
    kUrl = 13,
    kReferenceUrl = 14,
    kCid = 17,
    kGcid = 18,
    kResourceQueryCid = 21,
    kNamingType = 23,
    kStatisticsReferenceUrl = 24,
    kProxy = 31,
    kOptionalChannelDataSize = 40,
    kUrlCodePage = 43,
    kReferenceUrlCodePage = 44,
    kStatisticsReferenceUrlCodePage = 45,
    kTaskBaseParamCount = 46,
};

int32_t Bit(uint32_t word, uint32_t mask) { return (word & mask) ? 1 : 0; }

// Bound to its terminator, as the update builders bind their texts.
void SetText(CStorageStatement* statement, size_t index, const std::u16string& text) {
    statement->SetTextValue(index, text.c_str(), -1);
}

// 20 bytes, or NULL when the id is not known.
void SetId(CStorageStatement* statement, size_t index, const std::optional<CHashId20>& id) {
    if (id) statement->SetBlobValue(index, id->Data(), CHashId20::kSize);
}

// The same value as SetText, taking the string over: the values were built for
// this insert and are not read again.
void TakeText(CStorageStatement* statement, size_t index, std::u16string& text) {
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

std::vector<uint8_t> ProxyBlob(const std::vector<TaskInsertProxy>& proxies) {
    std::vector<TaskProxyEntry> entries;
    for (const TaskInsertProxy& proxy : proxies)
        entries.push_back({proxy.kindBit, proxy.serialized});
    return BuildProxyBlob(entries);
}

void FillCommonParams(TaskBaseInsertValues& v, CStorageStatement* s) {
    s->SetInt64Param(0, v.taskId);
    s->SetInt32Param(1, static_cast<int32_t>(v.type));
    s->SetInt32Param(2, static_cast<int32_t>(v.status));
    TakeText(s, 3, v.savePath);
    s->SetInt64Param(4, v.totalReceiveSize);
    s->SetInt64Param(5, v.totalSendSize);
    s->SetInt64Param(6, v.totalReceiveValidSize);
    s->SetInt64Param(7, 0);
    s->SetInt64Param(8, v.creationTime);
    s->SetInt32Param(9, Bit(v.recordFlags, 1));
    s->SetInt64Param(10, v.downloadingPeriod);
    s->SetInt64Param(11, v.removingToRecycleTime);
    s->SetInt32Param(12, v.failureErrorCode);
    s->SetInt64Param(15, v.resourceSize);
    TakeText(s, 16, v.name);
    TakeText(s, 19, v.description);
    s->SetInt32Param(20, v.categoryId);
    s->SetInt32Param(22, v.creationRequestType);
    s->SetInt32Param(kNamingType, 1);
    s->SetInt32Param(25, Bit(v.basicFlags, 0x08));
    s->SetInt32Param(26, v.fileSafetyFlag);
    s->SetInt32Param(27, Bit(v.basicFlags, 0x20));
    TakeBlob(s, 28, v.blockInfo);
    s->SetInt32Param(29, Bit(v.extraFlags, 2));
    s->SetInt32Param(30, v.specialType);
    s->SetBlobValueFromVector(kProxy, ProxyBlob(v.proxies));
    s->MarkSecret(kProxy);
    for (size_t i = 0; i < v.channelReceiveSizes.size(); ++i)
        s->SetInt64Param(32 + i, v.channelReceiveSizes[i]);
    s->SetInt32Param(37, Bit(v.extraFlags, 1));
    s->SetInt64Param(38, v.consumedVipSize);
    s->SetInt32Param(39, Bit(v.extraFlags, 4));
    s->SetInt32Param(41, static_cast<int32_t>(v.ownerProductId));
    // The saved bytes exactly, as the user-data update writes them: they may hold
    // zero bytes, and nothing is appended.
    s->SetBlobValue(42, reinterpret_cast<const uint8_t*>(v.userData.data()), v.userData.size());
    s->SetInt32Param(kUrlCodePage, -1);
    s->SetInt32Param(kReferenceUrlCodePage, -1);
    s->SetInt32Param(kStatisticsReferenceUrlCodePage, -1);
}

}  // namespace

CTaskCreateCommand::~CTaskCreateCommand() = default;

int64_t CTaskCreateCommand::BuildTaskBaseInsert(ITaskInsertSource* source,
                                                TaskBaseInsertValues values) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    m_source = os::ComPtr<ITaskInsertSource>(source);
    CStorageStatement* statement = EmplaceStatement(StatementId::kInsertTaskBase);
    statement->GetParams().Reserve(kTaskBaseParamCount);
    FillCommonParams(values, statement);
    FillFamilyTaskBaseParams(statement);

    // The high-water mark only rises: a task committed after one with a higher
    // counter must not lower it, or a later run would hand out that id again.
    const int64_t counter = (values.taskId >> 26) & 0x3FFFFFF;
    CConfigurationStore* store = source->GetConfigurationStore();
    int64_t stored = 0;
    if (store && !(store->Get(kMaxTaskIdKey, &stored) && stored >= counter)) {
        if (auto set = store->BuildSetStatement(kMaxTaskIdKey, counter, u""))
            AddStatement(std::move(set));
    }
    return values.taskId;
}

void CTaskCreateCommand::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    // A failed statement rolled the whole list back, so the TaskBase row (the
    // first statement) stands exactly when the insert was kept. The result alone
    // does not tell: a failed seed copy keeps the rows.
    const auto& statements = GetStatements();
    const bool kept = !WasRolledBack() && !statements.empty() && statements.front() &&
                      statements.front()->GetResult() == 1;
    if (m_source) m_source->OnInsertCompleted(result, kept);
}

HRESULT CP2spTaskSaveCommand::BuildP2spTaskInsert(IP2spTaskInsertSource* source,
                                                  TaskBaseInsertValues base) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    source->GetP2spValues(&m_values);
    const int64_t task = BuildTaskBaseInsert(source, std::move(base));
    auto s = std::make_unique<CStorageStatement>(StatementId::kInsertP2spTask);
    s->SetInt64Param(0, task);
    const bool range = (m_values.taskFlags & 2) != 0;
    const bool fixed = (m_values.taskFlags & 16) != 0;
    if (auto& extra = m_values.extra) {
        s->SetInt32Param(1, extra->resourceUsageStrategy);
        s->SetInt32Param(2, extra->resourceReportStrategy);
        TakeText(s.get(), 3, extra->cookie);
        s->SetInt32Param(4, range ? 1 : 0);
        s->SetInt64Param(5, extra->receiveOriginResourceSize);
        s->SetInt32Param(6, extra->originResourceRetryInterval);
        s->SetInt32Param(7, extra->originResourceRetryTimes);
        s->SetInt32Param(8, extra->originResourceThreadCount);
        s->SetInt32Param(9, extra->downloadSpeedLimit);
        s->SetInt32Param(10, fixed ? 1 : 0);
        s->SetBlobValueFromVector(11, BuildHttpRequestHeaderBlob(extra->httpRequestHeader));
        SetHeadFirst(s.get(), 12, extra->headFirst);
        s->SetInt64Param(14, extra->resourceQuerySize);
    } else {
        s->SetInt32Param(1, 0);
        s->SetInt32Param(2, 0);
        SetText(s.get(), 3, u"");
        s->SetInt32Param(4, 0);
        s->SetInt64Param(5, 0);
        s->SetInt32Param(6, -1);
        s->SetInt32Param(7, -1);
        s->SetInt32Param(8, 5);
        s->SetInt32Param(9, 0);
        s->SetInt32Param(10, 0);
        SetHeadFirst(s.get(), 12, std::nullopt);
    }
    // Cookies and request headers carry credentials: sealed before they reach the file.
    s->MarkSecret(3);
    s->MarkSecret(11);
    AddStatement(std::move(s));
    return S_OK;
}

void CP2spTaskSaveCommand::FillFamilyTaskBaseParams(CStorageStatement* s) {
    TakeText(s, kUrl, m_values.url);
    TakeText(s, kReferenceUrl, m_values.referenceUrl);
    SetId(s, kCid, m_values.cid);
    SetId(s, kGcid, m_values.gcid);
    s->SetInt32Param(kNamingType, m_values.namingType);
    s->SetInt32Param(kUrlCodePage, static_cast<int32_t>(m_values.urlCodePage));
    s->SetInt32Param(kReferenceUrlCodePage, static_cast<int32_t>(m_values.referenceUrlCodePage));
    auto& extra = m_values.extra;
    if (!extra) return;
    if (!extra->resourceQueryCid.IsZero())
        s->SetBlobValue(kResourceQueryCid, extra->resourceQueryCid.Data(), CHashId20::kSize);
    TakeText(s, kStatisticsReferenceUrl, extra->statisticsReferenceUrl);
    TakeBlob(s, kOptionalChannelDataSize, extra->optionalChannelDataSize);
    s->SetInt32Param(kStatisticsReferenceUrlCodePage,
                     static_cast<int32_t>(extra->statisticsReferenceUrlCodePage));
}

HRESULT CBtTaskSaveCommand::BuildBtTaskInsert(IBtTaskInsertSource* source,
                                              TaskBaseInsertValues base) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    source->GetBtValues(&m_values);
    const int64_t task = BuildTaskBaseInsert(source, std::move(base));
    source->SetSeedFileCopyState(1);
    m_seedSource = m_values.seedFilePath;
    // Without a configuration folder the torrent stays where it is: a bare file
    // name would land it in whatever the working folder is.
    std::u16string folder = (m_values.extraFlags & 2) ? u"" : source->GetBtConfigurationFolder();
    if (folder.empty()) {
        m_seedDestination = m_seedSource;
    } else {
        if (folder.back() != u'/') folder += u'/';
        std::string hex;
        m_values.infoHash.ToHexString(&hex);
        m_seedDestination = folder + std::u16string(hex.begin(), hex.end()) + u".torrent";
    }
    source->UpdateSeedFile(m_seedDestination);

    auto bt = std::make_unique<CStorageStatement>(StatementId::kInsertBtTask);
    bt->SetInt64Param(0, task);
    SetText(bt.get(), 1, m_seedDestination);
    bt->SetBlobValue(2, m_values.infoHash.Data(), CHashId20::kSize);
    bt->SetBlobValueFromVector(3, BuildFileOrderBlob(m_values.downloadFileOrder));
    TakeText(bt.get(), 4, m_values.trackerText);
    TakeText(bt.get(), 5, m_values.displayName);
    AddStatement(std::move(bt));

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

void CBtTaskSaveCommand::FillFamilyTaskBaseParams(CStorageStatement* s) {
    TakeText(s, kUrl, m_values.seedUrl);
    TakeText(s, kReferenceUrl, m_values.seedReferenceUrl);
    TakeText(s, kStatisticsReferenceUrl, m_values.statisticsReferenceUrl);
}

bool CBtTaskSaveCommand::CopySeedFile() const {
    std::u16string folder;
    zk::win32::GetFileFolder(&folder, m_seedDestination.c_str());
    if (!folder.empty()) zk::win32::CreateDirectoryTree(folder.c_str());
    if (m_seedDestination == m_seedSource) return true;
    return PlaceSeedFileCopy(m_seedSource, m_seedDestination, m_values.infoHash);
}

HRESULT CBtTaskSaveCommand::Execute() {
    m_seedCopied = CopySeedFile();
    return CTaskCreateCommand::Execute();
}

int CBtTaskSaveCommand::Finish(HRESULT* pResult) {
    ZK_ASSERT_THREAD(m_interfaceThread);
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
                                                    TaskBaseInsertValues base) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    source->GetEmuleValues(&m_values);
    const int64_t task = BuildTaskBaseInsert(source, std::move(base));
    auto s = std::make_unique<CStorageStatement>(StatementId::kInsertEmuleTask);
    s->SetInt64Param(0, task);
    s->SetBlobValue(1, m_values.fileHash.data(), m_values.fileHash.size());
    TakeText(s.get(), 2, m_values.configureFilePath);
    SetHeadFirst(s.get(), 3, m_values.headFirst);
    AddStatement(std::move(s));
    return S_OK;
}

void CEmuleTaskSaveCommand::FillFamilyTaskBaseParams(CStorageStatement* s) {
    TakeText(s, kUrl, m_values.link);
    TakeText(s, kReferenceUrl, m_values.referenceUrl);
    SetId(s, kCid, m_values.cid);
    SetId(s, kGcid, m_values.gcid);
    TakeText(s, kStatisticsReferenceUrl, m_values.statisticsReferenceUrl);
}

}  // namespace ZkTorvane
