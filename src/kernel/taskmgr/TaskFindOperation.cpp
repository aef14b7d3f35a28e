/*
 * Finds stored tasks by URL, info hash, file hash or GCID and hands the confirmed ones to a
 * callback. FindTasksAsync checks the arguments, has Init turn the keys into lookup statements and
 * submits the operation. On the worker, OnRow matches rows and AfterStatement appends the reads
 * that depend on those matches. On the interface thread, OnStatementDone passes rows to the
 * loader, and OnTaskLoaded confirms the key and calls ItemFound. Both sides meet in m_matches,
 * which goes by task id. Complete comes from OnCompleted, or from the destructor if that never
 * ran.
 */
#include "kernel/taskmgr/TaskFindOperation.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>

#include "family/emule/EmuleTask.h"
#include "family/p2sp/P2spTask.h"
#include "foundation/KernelResults.h"
#include "foundation/command/CommandProcessor.h"
#include "kernel/taskmgr/FindTaskAdapter.h"
#include "storage/sql/KeyListStatement.h"
#include "storage/task/TaskLoadStatement.h"
#include "storage/task/TaskLookupStatement.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"

namespace ZkTorvane {

namespace {

// OnTaskLoaded compares the loaded task's type with these before it casts the task object, so each
// must stay paired with the class cast to there.
constexpr uint32_t kP2spType = 1;
constexpr uint32_t kBtType = 2;
constexpr uint32_t kEmuleType = 3;

// The lookup of a binary kind, one of its statements.
std::unique_ptr<CBlobLookupStatement> BlobLookup(uint32_t kind) {
    switch (kind) {
        case kFindByInfoId:
            return std::make_unique<CBtInfoIdLookupStatement>();
        case kFindByFileHash:
            return std::make_unique<CFileHashLookupStatement>();
        default:
            return std::make_unique<CGcidLookupStatement>();
    }
}

// The most task ids one full-row read of a narrow pass's matches names.
constexpr size_t kMaxIdsPerRead = 10000;

// Several keys of kinds 0 and 1 are matched on the worker over a pass that reads
// every task's id and key column alone; only the matches' full rows are read
// then, by id: the wide rows and the join cost that much for matches only.
struct NarrowPass {
    // The scan's id also serves to recognise the pass in NarrowPassOf; the other two are the
    // one-id and the id-list form of the full-row read.
    StatementId scan;
    StatementId byId;
    StatementId byIdList;
};
constexpr NarrowPass kUrlPass{StatementId::kLookupP2spUrlScan, StatementId::kLookupP2spById,
                              StatementId::kLookupP2spByIdList};
constexpr NarrowPass kInfoIdPass{StatementId::kLookupBtInfoIdScan, StatementId::kLookupBtById,
                                 StatementId::kLookupBtByIdList};

// Null means that the statement is no narrow pass. The result points at a constant, so it stays
// valid while statements are added to the operation.
const NarrowPass* NarrowPassOf(const CStorageStatement& statement) {
    if (statement.GetId() == kUrlPass.scan) return &kUrlPass;
    if (statement.GetId() == kInfoIdPass.scan) return &kInfoIdPass;
    return nullptr;
}

// The recycle filter ?1 to ?3 of a lookup.
void SetScope(CStorageStatement& statement, uint32_t scope) {
    // At most one of the three flags is 1: scope 1 binds 0, 1, 0, and a scope above 2 binds 0, 0,
    // 0.
    statement.SetInt32Param(0, scope == 0 ? 1 : 0);
    statement.SetInt32Param(1, scope == 1 ? 1 : 0);
    statement.SetInt32Param(2, scope == 2 ? 1 : 0);
}

// The loader's table group of a kind's lookup rows.
int32_t LookupGroup(uint32_t kind) {
    // Kind 1 does not get here, because OnStatementDone returns before loading its lookup rows;
    // the P2SP group therefore serves kinds 0 and 3.
    return kind == kFindByFileHash ? kEmuleTableGroup : kP2spTableGroup;
}

}  // namespace

HRESULT FindTasksAsync(const TaskFindServices& services, uint32_t kind, const char16_t* const* keys,
                       uint32_t count, uint32_t flags, os::IUnknown* callback, uint32_t cookie) {
    if (kind > kFindByOfflineGcid || !keys || count == 0) return E_INVALIDARG;
    if (!services.owner || !services.owner->IsAsyncInitialized()) return kKernelNotReady;
    if (!services.executor) return E_UNEXPECTED;
    // Init runs before SetCallback, so when the keys are refused the operation dies with no
    // callback set and the caller learns of it from the HRESULT alone.
    auto operation = std::make_unique<CTaskFindOperation>(services);
    HRESULT hr = operation->Init(kind, keys, count, flags);
    if (FAILED(hr)) return hr;
    // A callback without the interface is never called; the search still runs.
    (void)operation->SetCallback(callback, services.source, cookie);
    // A refused operation is deleted inside, which tells Complete (E_ABORT).
    hr = services.executor->Submit(std::unique_ptr<CCommand>(std::move(operation)));
    if (FAILED(hr)) return hr;
    return S_OK;
}

HRESULT FindOneTaskAsync(const TaskFindServices& services, uint32_t kind, const char16_t* key,
                         uint32_t flags, os::IUnknown* callback, uint32_t cookie) {
    // Refused here, a null key gives E_INVALIDARG even while the kernel does not run; inside an
    // array it would be noticed only after that check.
    if (!key) return E_INVALIDARG;
    os::ComPtr<CFindTaskAdapter> adapter = os::ComObject<CFindTaskAdapter>::Create(callback);
    if (!adapter) return E_OUTOFMEMORY;
    const char16_t* keys[] = {key};
    // The array lives on this stack frame, which is enough because Init copies the keys before the
    // call returns.
    return FindTasksAsync(services, kind, keys, 1, flags,
                          static_cast<IFindTaskCallback*>(adapter.Get()), cookie);
}

CTaskFindOperation::CTaskFindOperation(const TaskFindServices& services)
    : CManagerLoadReport(services.loads),
      m_services(services),
      // The base columns hold nothing sealed: the loader needs no sealer.
      m_loader(os::ComObject<CTaskLoader>::Create(static_cast<ITaskLoadReport*>(this), nullptr)) {}

CTaskFindOperation::~CTaskFindOperation() {
    // m_completed keeps an operation that has already reported its result from sending a second
    // Complete.
    ZK_ASSERT_THREAD(m_thread);
    if (!m_completed) m_callback.Complete(E_ABORT);
}

HRESULT CTaskFindOperation::Init(uint32_t kind, const char16_t* const* keys, uint32_t count,
                                 uint32_t scope) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = m_keys.Build(kind, keys, count);
    if (FAILED(hr)) return hr;
    m_scope = scope;
    std::vector<std::unique_ptr<CStorageStatement>> lookups;
    // One key is compared by the statement, several on the worker.
    const std::vector<const uint8_t*> ids =
        kind == kFindByUrl ? std::vector<const uint8_t*>() : m_keys.GetLookupKeys();
    if (kind == kFindByUrl && m_keys.GetSingleUrl()) {
        auto lookup = std::make_unique<CUrlLookupStatement>();
        const std::u16string_view one[] = {*m_keys.GetSingleUrl()};
        (void)lookup->SetKeys(one);
        lookups.push_back(std::move(lookup));
    } else if (kind == kFindByUrl || (kind == kFindByInfoId && ids.size() > 1)) {
        lookups.push_back(std::make_unique<CStorageStatement>(
            kind == kFindByUrl ? kUrlPass.scan : kInfoIdPass.scan));
    } else {
        // SetKeys answers how many keys it took, and the rest go to a further statement. The
        // pointers in ids lead into m_keys, which must not be rebuilt meanwhile. Kind 1 comes here
        // with a single key.
        std::span<const uint8_t* const> rest(ids);
        while (!rest.empty()) {
            auto lookup = BlobLookup(kind);
            rest = rest.subspan(lookup->SetKeys(rest));
            lookups.push_back(std::move(lookup));
        }
    }
    for (auto& lookup : lookups) {
        // The info hash pass reads BtTask alone: its full rows apply the scope.
        if (lookup->GetId() != kInfoIdPass.scan) SetScope(*lookup, scope);
        AddStatement(std::move(lookup));
    }
    return S_OK;
}

HRESULT CTaskFindOperation::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                        uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return m_callback.Set(callback, source, cookie);
}

HRESULT CTaskFindOperation::GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                                        uint32_t* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    // Detach leaves the reference with the caller, who has to release what it receives.
    if (ppCallback) *ppCallback = os::ComPtr<os::IUnknown>(m_callback.GetCallback().Get()).Detach();
    if (ppSource) *ppSource = os::ComPtr<os::IUnknown>(m_callback.GetSource()).Detach();
    if (pCookie) *pCookie = m_callback.GetCookie();
    return S_OK;
}

ISqlRowVisitor* CTaskFindOperation::GetRowVisitor(size_t position) {
    // Without a visitor the rows stay in the statement, where OnStatementDone matches kind 3 on
    // the interface thread.
    if (m_keys.GetKind() == kFindByOfflineGcid || position >= GetStatements().size())
        return nullptr;
    CStorageStatement* statement = GetStatements()[position].get();
    if (!IsLookup(statement) && !NarrowPassOf(*statement)) return nullptr;
    // OnRow is given the row alone, so the statement it belongs to is remembered here.
    m_visited = statement;
    return this;
}

bool CTaskFindOperation::OnRow(const CSqlRowReader& row) {
    int64_t id = 0;
    RowMatch match;
    // This pass has its URL in column 1 rather than in kFindUrlColumn, so MatchRow cannot read it.
    // The test is whether MatchUrl found a key at all: index 0 is a match too.
    if (m_visited->GetId() == kUrlPass.scan) {
        std::u16string_view url;
        if (row.GetInt64(0, &id) && row.GetText(1, &url) && m_keys.MatchUrl(url))
            m_narrowMatchIds.push_back(static_cast<uint64_t>(id));
        return true;
    }
    // The info hash pass has the columns of its full rows where the matching reads them.
    if (m_visited->GetId() == kInfoIdPass.scan) {
        // Only the id is kept. The full row read later by id passes through OnRow again, and that
        // second match records the key and the info hash.
        if (m_keys.MatchRow(row, &id, match.infoId.data()))
            m_narrowMatchIds.push_back(static_cast<uint64_t>(id));
        return true;
    }
    const std::optional<uint32_t> key = m_keys.MatchRow(row, &id, match.infoId.data());
    if (!key) return true;
    match.key = *key;
    // The first row of a task id wins; a repeated one is neither recorded nor kept, so the loader
    // does not get the row twice. Kind 1 keeps no rows because its tasks load from the base and
    // file statements.
    if (!m_matches.emplace(id, match).second) return true;
    return m_keys.GetKind() == kFindByInfoId || row.AppendTo(&m_visited->GetResultRows());
}

int CTaskFindOperation::AddMatchRows(StatementId byId, StatementId byIdList) {
    // Sorting brings equal ids together, which std::unique needs to drop them all. 25000 distinct
    // ids then give reads of 10000, 10000 and 5000; no ids give no statement, and the search ends
    // with nothing found.
    std::sort(m_narrowMatchIds.begin(), m_narrowMatchIds.end());
    m_narrowMatchIds.erase(std::unique(m_narrowMatchIds.begin(), m_narrowMatchIds.end()),
                           m_narrowMatchIds.end());
    std::span<const uint64_t> rest(m_narrowMatchIds);
    while (!rest.empty()) {
        const std::span<const uint64_t> ids = rest.first(std::min(rest.size(), kMaxIdsPerRead));
        rest = rest.subspan(ids.size());
        auto statement = std::make_unique<CTaskIdListStatement>(byId, byIdList);
        if (!statement->BindKeys(4, 1, ids)) return 2;
        // For info hashes this is the first time the scope is applied, since their scan took none;
        // without it tasks outside the scope would be found.
        SetScope(*statement, m_scope);
        AddStatement(std::move(statement));
    }
    m_narrowMatchIds.clear();
    return 0;
}

int CTaskFindOperation::AfterStatement(size_t position) {
    const CStorageStatementList& statements = GetStatements();
    // The full-row reads are appended behind the scan and are lookups themselves, so they come
    // back through GetRowVisitor and this method.
    if (const NarrowPass* pass = NarrowPassOf(*statements[position]))
        return AddMatchRows(pass->byId, pass->byIdList);
    // Kind 1's base and file rows follow its last lookup.
    if (m_keys.GetKind() != kFindByInfoId || position + 1 != statements.size() ||
        !IsLookup(statements[position].get()) || m_matches.empty())
        return 0;
    // Appending these loads moves the end of the list, so this step runs once. With 10001 matched
    // info hash ids, position 0 is the scan and 1 and 2 are its reads; only at 2 is position + 1
    // the size, and the loads become 3 and 4, which are no lookups.
    std::vector<uint64_t> ids;
    ids.reserve(m_matches.size());
    for (const auto& [id, match] : m_matches) ids.push_back(static_cast<uint64_t>(id));
    // m_matches is unordered, so the ids are sorted before they are bound.
    std::sort(ids.begin(), ids.end());
    const struct {
        StatementId oneTask;
        StatementId list;
    } loads[] = {{StatementId::kLoadBtBase, StatementId::kLoadBtBaseList},
                 {StatementId::kLoadBtFileBase, StatementId::kLoadBtFileBaseList}};
    for (const auto& load : loads) {
        auto statement = std::make_unique<CTaskIdListStatement>(load.oneTask, load.list);
        if (!statement->BindKeys(1, 1, ids)) return 2;
        AddStatement(std::move(statement));
    }
    return 0;
}

bool CTaskFindOperation::IsLookup(const CStorageStatement* statement) {
    // A new lookup statement has to be listed here: otherwise GetRowVisitor gives it no visitor,
    // and its rows are never matched.
    switch (statement->GetId()) {
        case StatementId::kLookupP2spByUrl:
        case StatementId::kLookupP2spAll:
        case StatementId::kLookupP2spByGcid:
        case StatementId::kLookupP2spByGcidList:
        case StatementId::kLookupBtByInfoId:
        case StatementId::kLookupBtByInfoIdList:
        case StatementId::kLookupEmuleByFileHash:
        case StatementId::kLookupEmuleByFileHashList:
        case StatementId::kLookupP2spById:
        case StatementId::kLookupP2spByIdList:
        case StatementId::kLookupBtById:
        case StatementId::kLookupBtByIdList:
            return true;
        default:
            return false;
    }
}

bool CTaskFindOperation::OnStatementDone(CStorageStatement* statement) {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t kind = m_keys.GetKind();
    if (NarrowPassOf(*statement)) return true;
    if (IsLookup(statement)) {
        // These rows have served their purpose in m_matches; the tasks load from the base and file
        // rows that follow.
        if (kind == kFindByInfoId) return true;
        if (kind == kFindByOfflineGcid) {
            // The worker did not visit these rows, so m_matches is filled here, before
            // HoldMatchedBasics looks the tasks up.
            for (size_t i = 0; i < statement->GetRowCount(); ++i) {
                int64_t id = 0;
                RowMatch match;
                const std::optional<uint32_t> key =
                    m_keys.MatchRow(statement->GetRow(i), &id, match.infoId.data());
                if (!key) continue;
                match.key = *key;
                m_matches.emplace(id, match);
            }
        }
        HoldMatchedBasics();
        m_loader->ReadRows(*statement, LookupGroup(kind), kBaseColumns, m_basics);
        return true;
    }
    HoldMatchedBasics();
    const int32_t group = StatementTableGroup(statement->GetId());
    if (group != kNoTableGroup) m_loader->ReadRows(*statement, group, kBaseColumns, m_basics);
    return true;
}

void CTaskFindOperation::HoldMatchedBasics() {
    // m_basics takes its ids from m_matches, so equal sizes mean that every match is held. While
    // the keeper lacks one, later calls try it again and skip those already held.
    if (m_basics.size() == m_matches.size()) return;
    for (const auto& [id, match] : m_matches) {
        if (m_basics.count(id)) continue;
        CTaskBasic* basic = m_services.keeper ? m_services.keeper->FindTask(id) : nullptr;
        if (!basic) continue;
        m_basics.emplace(id, basic);
        // m_basics has plain pointers only; this counted reference keeps each basic alive while
        // the loader works with it.
        m_held.emplace_back(basic);
    }
}

bool CTaskFindOperation::IsCurrentUsers(CTaskBasic* basic) const {
    if (!basic->HasCategoryUserName()) return true;
    if (!m_services.owner) return false;
    const std::u16string& user = m_services.owner->GetCurrentUserName();
    // With no current user name, a task that carries a category user name is never reported, not
    // even if that name is empty as well.
    return !user.empty() && user == basic->GetCategoryUserName();
}

void CTaskFindOperation::OnTaskLoaded(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    if (!IsCurrentUsers(basic)) return;
    CTaskT* object = basic->GetTaskObject();
    if (!object) return;
    const auto row = m_matches.find(basic->GetTaskId());
    const std::optional<uint32_t> rowKey =
        row != m_matches.end() ? std::optional<uint32_t>(row->second.key) : std::nullopt;
    FoundTaskKeys keys;
    std::optional<CHashId20> gcid;
    switch (m_keys.GetKind()) {
        case kFindByUrl:
        case kFindByOfflineGcid: {
            if (basic->GetTypeValue() != kP2spType) return;
            auto* p2sp = static_cast<CP2spTask*>(object);
            keys.url = p2sp->GetP2spRecord().url;
            // gcid is declared outside the switch because keys.gcid points into it until
            // ConfirmKey has run.
            gcid = p2sp->GetGcid();
            if (gcid) keys.gcid = gcid->Data();
            break;
        }
        case kFindByInfoId:
            if (basic->GetTypeValue() != kBtType) return;
            // The base columns carry no info hash: the lookup row's stands for it.
            if (row != m_matches.end()) keys.hash = row->second.infoId.data();
            break;
        default:
            // Only kind 2 reaches this branch, since kinds above 3 are refused at the start.
            if (basic->GetTypeValue() != kEmuleType) return;
            keys.hash = static_cast<CEmuleTask*>(object)->Record().fileHash.data();
            break;
    }
    const std::optional<uint32_t> key = m_keys.ConfirmKey(rowKey, keys);
    if (!key) return;
    // Counted before the callback is looked at, so the search ends with S_OK even if there is no
    // callback or GetTask fails.
    ++m_found;
    os::ComPtr<IFindTaskCallback> callback = m_callback.GetCallback();
    os::ComPtr<ITask> task;
    if (!callback || FAILED(basic->GetTask(task.Put())) || !task) return;
    (void)callback->ItemFound(m_callback.GetSource(), m_callback.GetCookie(), task.Get(),
                              m_keys.GetKey(*key), *key);
}

int CTaskFindOperation::Finish(HRESULT* pResult) {
    // m_found counts confirmed tasks, not matched rows: if the only match belongs to another user
    // or is not held by the keeper, the result is S_FALSE.
    ZK_ASSERT_THREAD(m_thread);
    *pResult = m_found > 0 ? S_OK : S_FALSE;
    return 1;
}

void CTaskFindOperation::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    // Set before Complete, so the destructor stays silent afterwards. The plain pointers go before
    // the references that keep their targets alive, and both go before the callback runs.
    m_completed = true;
    m_basics.clear();
    m_held.clear();
    m_callback.Complete(result);
}

}  // namespace ZkTorvane
