#include "task/load/TaskLoader.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <openssl/crypto.h>

#include "foundation/FileUtil.h"
#include "foundation/KernelResults.h"
#include "platform/DebugOutput.h"
#include "storage/secret/SecretColumns.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"
#include "task/load/LoadingTaskBasic.h"
#include "task/record/TaskExtraRecord.h"

namespace ZkTorvane {
namespace {

// Columns of a family's base part after TaskId (common and family columns),
// where the detail part of a both-levels row starts.
int32_t BaseColumnWidth(uint32_t type) {
    switch (type) {
        case 1:
            return 24;
        case 2:
            return 18;
        default:
            return 21;
    }
}

// The task type of a task statement's group.
uint32_t GroupTaskType(int32_t group) {
    switch (group) {
        case kP2spTableGroup:
            return 1;
        case kBtTaskTableGroup:
        case kBtFileTableGroup:
            return 2;
        case kEmuleTableGroup:
            return 3;
        default:
            return 0;
    }
}

// A completed P2SP task stored without its size (older writers) takes the size
// of its file, when the file is there and not empty.
void TakeCompletedFileSize(CTaskBasic* basic, CTaskT* task) {
    constexpr uint32_t kSucceeded = 8;
    CTaskRecord* record = task->GetTaskRecord();
    if (record->resourceSize != 0 || basic->GetStatusValue() != kSucceeded) return;
    const std::u16string path = record->savePath + record->name;
    const uint64_t size = zk::win32::GetFileSize64(path.c_str());
    if (size == 0 || size == ~uint64_t{0}) return;
    task->UpdateResourceSize(size, true);
    task->UpdateFileCreated(true);
}

// A stored name the engine and the file operations would join to the save
// folder, but which is not one file name, or a save folder with a ".." step,
// leaves the task loaded as it is stored and failed (in memory only: the row
// stays as it was); the engine
// never gets it (CTaskT::EnsureEngineTask). Loaded statuses are never active:
// an active one (a start waiting for this load) was written this run, and the
// row must not keep it.
void RefuseUnjoinablePlace(CTaskBasic* basic, CTaskT* task, ILoadedExtra* extra) {
    if (task->HasJoinablePlace()) return;
    if (basic->IsActive())
        (void)basic->SetStatus(TS_Failed);
    else
        (void)basic->SetStatusUnsaved(TS_Failed);
    if (extra) extra->GetCore()->GetExtraRecord()->failureErrorCode = kFailureUnsafeName;
}

// What a listed task lacks when its load statement brought no row for it.
HRESULT NotLoadedResult(int32_t level) {
    return level == kDetailColumns ? kExtraNotLoaded : kTaskObjectNotLoaded;
}

void ReadFlag(CTaskRowReader& row, uint32_t bit, uint32_t* pWord) {
    int64_t value = 0;
    if (!row.ReadInt64(&value)) return;
    *pWord = value ? (*pWord | bit) : (*pWord & ~bit);
}

void ReadStamp(CTaskRowReader& row, CChangeStamp* pStamp) {
    uint64_t value = 0;
    if (row.ReadUInt64(&value)) *pStamp = CChangeStamp(value);
}

}  // namespace

void ReadTaskBaseColumns(CTaskT* task, CTaskRowReader& row) {
    CTaskRecord* record = task->GetTaskRecord();
    std::u16string text;
    if (row.ReadText(&text)) task->UpdateSavePath(text);
    if (row.ReadText(&text)) task->UpdateName(text);
    if (row.ReadText(&text)) task->UpdateDescription(text);
    // OwnerProductId keeps the background-owner flag in bit 31, as the word does.
    row.ReadUInt32(&record->ownerWord);
    uint64_t size = 0;
    if (row.ReadUInt64(&size)) task->UpdateReceiveValidSize(size, true);
    if (row.ReadUInt64(&size)) task->UpdateSendSize(size, false);
    if (row.ReadUInt64(&size)) task->UpdateResourceSize(size, false);
    int64_t value = 0;
    if (row.ReadInt64(&value)) task->UpdateFileCreated(value != 0);
    uint32_t flag = 0;
    if (row.ReadUInt32(&flag)) task->UpdateFileSafetyFlag(flag);
    if (row.ReadInt64(&value)) task->UpdateCreationTime(CChangeStamp(static_cast<uint64_t>(value)));
    if (row.ReadInt64(&value))
        task->UpdateCompletionTime(CChangeStamp(static_cast<uint64_t>(value)));
    if (row.ReadUInt64(&size)) task->UpdateDownloadingPeriod(size);
    // -1 (background) is the basic's flag, not a recycle-bin stamp; a negated
    // stamp is the removal of a background task.
    if (row.ReadInt64(&value)) {
        const uint64_t stored = static_cast<uint64_t>(value);
        task->UpdateRemovingToRecycleTime(CChangeStamp(value == -1 ? 0
                                                       : value < 0 ? 0 - stored
                                                                   : stored));
    }
    if (row.ReadUInt64(&size)) task->UpdateReceiveSize(size, false);
    // TotalUploadSize is always 0, which leaves the sent size alone.
    if (row.ReadUInt64(&size)) task->UpdateSendSize(size, false);
    record->flags |= kTaskRecordCommitted;
}

void ReportUnopenedColumn(CTaskRowReader& row, std::string_view column) {
    int64_t task = 0;
    (void)row.GetRow().GetInt64(0, &task);
    os::DebugOutput("CTaskLoader : task " + std::to_string(task) + ": the sealed column " +
                    std::string(column) + " did not open; it is kept as stored");
}

void ReadTaskDetailColumns(ILoadedExtra* extra, CTaskRowReader& row, CSecretSealer& sealer) {
    CTaskExtraRecord* record = extra->GetCore()->GetExtraRecord();
    row.ReadUInt32(&record->failureErrorCode);
    std::span<const uint8_t> blob;
    CLoadedBlockInfo blocks;
    if (row.ReadBlob(&blob)) DecodeBlockInfo(blob, &blocks);
    extra->LoadChannelSizes(blocks.channelTotals);
    extra->SetBlocks(std::move(blocks.blocks));
    ReadFlag(row, kExtraRecordOpenOnComplete, &record->flagWord);
    row.ReadUInt32(&record->specialType);
    // The proxy records hold passwords: the column is stored sealed.
    std::vector<uint8_t> proxies;
    const HRESULT opened = ReadSecretBlob(sealer, row.GetRow(), row.GetColumn(), &proxies);
    if (FAILED(opened)) {
        // Loading it as "no proxies" would let the next SetProxy overwrite the
        // stored records with the one it sets.
        extra->MarkProxyColumnUnopened();
        ReportUnopenedColumn(row, "Proxy");
    } else if (opened == S_OK) {
        std::vector<CLoadedProxyEntry> entries = DecodeProxyEntries(proxies);
        for (const CLoadedProxyEntry& entry : entries)
            if (!extra->SetProxyRecord(entry.kindMask, entry.record)) break;
        // The opened column and its copies hold the passwords in the clear.
        for (CLoadedProxyEntry& entry : entries)
            OPENSSL_cleanse(entry.record.data(), entry.record.size());
        OPENSSL_cleanse(proxies.data(), proxies.size());
    }
    // Proxy, then the five channel sizes, which BlockInfo gave already.
    row.Skip(1 + static_cast<int>(kDownloadChannelCount));
    ReadFlag(row, kExtraRecordVipResourceEnableNecessary, &record->flagWord);
    row.ReadUInt64(&record->consumedVipSize);
    ReadFlag(row, kExtraRecordForbidden, &record->flagWord);
    row.ReadUInt32(&record->creationRequestType);
    if (row.ReadBlob(&blob)) extra->LoadUserData(blob);
    ReadStamp(row, &record->statusChangeTime);
}

CTaskLoader::CTaskLoader(ITaskLoadReport* report, CSecretSealer* sealer)
    : m_report(report), m_sealer(sealer) {}

std::unordered_map<int64_t, CTaskBasic*> CTaskLoader::BasicsOf(
    const CTaskLoadStatement& statement) {
    // The rows' tasks are the statement's own: it holds their basics.
    std::unordered_map<int64_t, CTaskBasic*> basics;
    basics.reserve(statement.GetTasks().size());
    for (const auto& task : statement.GetTasks()) {
        CTaskBasic* basic = CLoadingTaskBasic::BasicOf(task.Get());
        if (basic) basics.emplace(basic->GetTaskId(), basic);
    }
    return basics;
}

bool CTaskLoader::ReadTaskRows(CTaskLoadStatement* statement) {
    ZK_ASSERT_THREAD(m_thread);
    Read(*statement, statement->GetGroup(), statement->GetLevel(), BasicsOf(*statement), statement);
    return true;
}

void CTaskLoader::ReadStreamedRow(CTaskLoadStatement* statement, const CSqlRow& row) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_streamed.statement != statement) {
        m_streamed = {statement, statement->GetGroup(), statement->GetLevel(), statement, {}};
        m_streamedBasics.Assign(*statement);
    }
    int64_t id = 0;
    if (row.GetInt64(0, &id)) ReadFoundRow(m_streamed, id, m_streamedBasics.Find(id), row);
}

void CTaskLoader::EndStreamedRows(CTaskLoadStatement* statement) {
    ZK_ASSERT_THREAD(m_thread);
    StatementRead read = std::exchange(m_streamed, {});
    m_streamedBasics.Clear();
    // No row came: every task of the statement failed.
    if (read.statement != statement)
        read = {statement, statement->GetGroup(), statement->GetLevel(), statement, {}};
    EndTaskStatement(read);
}

void CTaskLoader::EndUnreadStatement(CTaskLoadStatement* statement, HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    const int32_t level = statement->GetLevel();
    StatementRead read;
    if (statement->GetGroup() == kBtFileTableGroup) {
        // The task rows of its level were kept for it and are never read.
        const HeldBtRows held = std::exchange(m_heldBtRows[level], {});
        if (!held.listed) return;
        read = {held.listed, kBtTaskTableGroup, level, held.listed, {}};
    } else if (m_streamed.statement == statement) {
        // Streamed up to its failure: the tasks of the rows read have been reported.
        read = std::exchange(m_streamed, {});
        m_streamedBasics.Clear();
    } else {
        read = {statement, statement->GetGroup(), level, statement, {}};
    }
    EndTaskStatement(read, result);
}

void CTaskLoader::ReadRows(const CStorageStatement& rows, int32_t group, int32_t level,
                           const std::unordered_map<int64_t, CTaskBasic*>& basics) {
    ZK_ASSERT_THREAD(m_thread);
    Read(rows, group, level, basics, nullptr);
}

void CTaskLoader::Read(const CStorageStatement& rows, int32_t group, int32_t level,
                       const std::unordered_map<int64_t, CTaskBasic*>& basics,
                       const CTaskLoadStatement* listed) {
    if (group == kBtTaskTableGroup) {
        m_heldBtRows[level] = {&rows, basics, listed};
        return;
    }
    if (group != kBtFileTableGroup) {
        ReadTaskStatement(rows, group, level, basics, listed);
        return;
    }
    const HeldBtRows held = std::exchange(m_heldBtRows[level], {});
    if (!held.rows) return;
    ReadTaskStatement(*held.rows, kBtTaskTableGroup, level, held.basics, held.listed);
    for (size_t i = 0; i < rows.GetRowCount(); ++i) {
        const CSqlRow row = rows.GetRow(i);
        int64_t id = 0;
        if (!row.GetInt64(0, &id)) continue;
        const auto found = basics.find(id);
        if (found != basics.end() && found->second->GetTypeValue() == GroupTaskType(group))
            ReadFileRow(found->second, level, row);
    }
    FinishBtTasks(level);
}

void CTaskLoader::ReadTaskStatement(const CStorageStatement& rows, int32_t group, int32_t level,
                                    const std::unordered_map<int64_t, CTaskBasic*>& basics,
                                    const CTaskLoadStatement* listed) {
    StatementRead read{nullptr, group, level, listed, {}};
    for (size_t i = 0; i < rows.GetRowCount(); ++i) {
        const CSqlRow row = rows.GetRow(i);
        int64_t id = 0;
        if (!row.GetInt64(0, &id)) continue;
        const auto found = basics.find(id);
        if (found != basics.end()) ReadFoundRow(read, id, found->second, row);
    }
    EndTaskStatement(read);
}

void CTaskLoader::ReadFoundRow(StatementRead& read, int64_t id, CTaskBasic* basic,
                               const CSqlRow& row) {
    if (!basic || basic->GetTypeValue() != GroupTaskType(read.group)) return;
    if (read.listed) {
        if (read.read.empty()) read.read.reserve(read.listed->GetTasks().size());
        read.read.push_back(id);
    }
    const HRESULT hr = ReadTaskRow(basic, read.group, read.level, row);
    if (FAILED(hr)) m_report->OnTaskLoadFailed(basic, hr);
}

void CTaskLoader::EndTaskStatement(StatementRead& read, HRESULT failure) {
    if (!read.listed) return;
    std::vector<int64_t>& ids = read.read;
    if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
    const auto& tasks = read.listed->GetTasks();
    // Rows come only for listed tasks: as many distinct ids as listed tasks
    // means every one had its row, and a whole-table load skips a search per task.
    if (ids.size() == tasks.size() && std::adjacent_find(ids.begin(), ids.end()) == ids.end())
        return;
    for (const auto& task : tasks) {
        CTaskBasic* basic = CLoadingTaskBasic::BasicOf(task.Get());
        if (basic && !std::binary_search(ids.begin(), ids.end(), basic->GetTaskId()))
            m_report->OnTaskLoadFailed(basic,
                                       FAILED(failure) ? failure : NotLoadedResult(read.level));
    }
}

HRESULT CTaskLoader::ReadTaskRow(CTaskBasic* basic, int32_t group, int32_t level,
                                 const CSqlRow& row) {
    const uint32_t type = basic->GetTypeValue();
    ITaskLoadFamily* family = m_report->GetLoadFamily(type);
    if (!family) return NotLoadedResult(level);
    CTaskT* task = basic->GetTaskObject();
    if ((level & kBaseColumns) && !task) {
        const HRESULT hr = family->CreateTaskForBasic(basic, &task);
        if (FAILED(hr)) return hr;
        if (!task) return kTaskObjectNotLoaded;
        CTaskRowReader base(row);
        ReadTaskBaseColumns(task, base);
        family->ReadBaseColumns(task, base);
        RefuseUnjoinablePlace(basic, task, nullptr);
        if (type == 1) TakeCompletedFileSize(basic, task);
    }
    if (!task) return kTaskObjectNotLoaded;
    // Only an extra created here reads the detail (and file) rows.
    ILoadedExtra* created = nullptr;
    if ((level & kDetailColumns) && !family->FindExtra(task)) {
        const HRESULT hr = family->CreateExtraForTask(task, &created);
        if (FAILED(hr)) return hr;
        if (!created) return kExtraNotLoaded;
        // The detail part follows the base part, which is there also when it
        // was not read (the task object was loaded before).
        CTaskRowReader detail(row, (level & kBaseColumns) ? 1 + BaseColumnWidth(type) : 1);
        ReadTaskDetailColumns(created, detail, *m_sealer);
        family->ReadDetailColumns(task, created, detail, *m_sealer);
        RefuseUnjoinablePlace(basic, task, created);
    }
    if (group == kBtTaskTableGroup) {
        m_btTasks[level][basic->GetTaskId()] = {
            basic, task, created, os::ComPtr<ITask>(task),
            os::ComPtr<ITaskExtraCore>(created ? created->GetCore() : nullptr)};
        return S_OK;
    }
    Report(basic);
    return S_OK;
}

void CTaskLoader::ReadFileRow(CTaskBasic* basic, int32_t level, const CSqlRow& row) {
    const auto found = m_btTasks[level].find(basic->GetTaskId());
    if (found == m_btTasks[level].end()) return;
    ITaskLoadFamily* family = m_report->GetLoadFamily(2);
    uint32_t index = 0;
    CTaskRowReader reader(row);
    if (!family || !reader.ReadUInt32(&index)) return;
    if (level & kBaseColumns) {
        int64_t download = 0;
        reader.ReadInt64(&download);
        family->ReadFileDownload(found->second.task, index, download != 0, level == kBaseColumns);
    }
    if ((level & kDetailColumns) && found->second.extra)
        family->ReadFileDetails(found->second.extra, index, reader);
}

void CTaskLoader::FinishBtTasks(int32_t level) {
    ITaskLoadFamily* family = m_report->GetLoadFamily(2);
    std::map<int64_t, LoadedBtTask> tasks = std::move(m_btTasks[level]);
    m_btTasks[level].clear();
    for (auto& [id, loaded] : tasks) {
        if (loaded.extra && family) family->FinishFileDetails(loaded.task, loaded.extra);
        Report(loaded.basic);
    }
}

void CTaskLoader::Report(CTaskBasic* basic) {
    m_report->RegisterTask(basic);
    m_report->OnTaskLoaded(basic);
}

void CTaskLoader::OnNothingToLoad(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    m_report->OnNothingToLoad(result);
}

void CTaskLoader::OnTaskLoaded(ILoadingTask* task) {
    ZK_ASSERT_THREAD(m_thread);
    if (CTaskBasic* basic = CLoadingTaskBasic::BasicOf(task)) m_report->OnTaskLoaded(basic);
}

void CTaskLoader::OnTaskLoadFailed(ILoadingTask* task, HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    if (CTaskBasic* basic = CLoadingTaskBasic::BasicOf(task))
        m_report->OnTaskLoadFailed(basic, result);
}

void CTaskLoader::OnLoadCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    // Rows whose file rows never came (a failed statement) are the command's.
    for (HeldBtRows& held : m_heldBtRows) held = {};
    m_streamed = {};
    m_streamedBasics.Clear();
    m_report->OnLoadCompleted(result);
}

}  // namespace ZkTorvane
