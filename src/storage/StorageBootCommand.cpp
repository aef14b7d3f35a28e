#include "storage/StorageBootCommand.h"

#include <algorithm>
#include <memory>

#include "foundation/KernelResults.h"
#include "storage/ConfigurationStore.h"
#include "storage/sql/StatementSet.h"

namespace ZkTorvane {
namespace {

// A task id is its counter times 2^26 plus 26 random bits.
constexpr int kTaskIdCounterShift = 26;

}  // namespace

CStorageBootCommand::~CStorageBootCommand() {
    m_store = nullptr;
    m_taskMgr = nullptr;
    m_categoryMgr = nullptr;
    m_callback.Release();
}

HRESULT CStorageBootCommand::Init(CConfigurationStore* store, ITaskIdCounterOwner* taskMgr,
                                  ICategoryIdCounterOwner* categoryMgr) {
    ZK_ASSERT_THREAD(m_threadChecker);
    m_store = store;
    m_taskMgr = taskMgr;
    m_categoryMgr = categoryMgr;
    // The highest stored ids: the store alone is not enough, since a Configuration
    // table that cannot be read leaves it empty while the rows that used ids remain.
    for (StatementId id : {StatementId::kSelectMaxTaskId, StatementId::kSelectMaxCategoryId,
                           StatementId::kSelectMaxCategoryViewId})
        AddStatement(std::make_unique<CStorageStatement>(id));
    return S_OK;
}

int CStorageBootCommand::TryAbsorb(CCommand* command) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // Asked on the interface thread, also while this command runs on the worker:
    // it only marks the new command.
    if (m_absorbed || !command || *command->GetTypeId() != kTypeId) return 0;
    static_cast<CStorageBootCommand*>(command)->m_absorbed = true;
    return 1;
}

int CStorageBootCommand::IsCancelled() { return m_absorbed ? 1 : 0; }

HRESULT CStorageBootCommand::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                         uint32_t cookie) {
    ZK_ASSERT_THREAD(m_threadChecker);
    return m_callback.Set(callback, source, cookie);
}

HRESULT CStorageBootCommand::Execute() {
    // The store's answer is not needed: an unloaded store raises nothing.
    if (m_store) m_store->Load();
    const HRESULT hr = CStorageCommand::Execute();
    // The verification ran inside: a checked file without a key gets one now.
    if (CStatementSet* set = GetStatementSet()) (void)set->MakeKeyAtFirstStart();
    return hr;
}

bool CStorageBootCommand::HighWaterMark(const char16_t* key, StatementId statementId, int shift,
                                        int64_t* pValue) const {
    int64_t stored = 0;
    const bool hasStored = m_store && m_store->IsLoaded() && m_store->Get(key, &stored);
    int64_t fromRows = 0;
    bool hasRows = false;
    for (const auto& statement : GetStatements()) {
        if (!statement || statement->GetId() != statementId || !statement->GetResult() ||
            statement->GetRowCount() == 0)
            continue;
        hasRows = statement->GetRow(0).GetInt64(0, &fromRows) && fromRows >= 0;
    }
    if (hasRows) fromRows = static_cast<int64_t>(static_cast<uint64_t>(fromRows) >> shift);
    if (!hasStored && !hasRows) return false;
    *pValue = !hasRows ? stored : !hasStored ? fromRows : std::max(stored, fromRows);
    return true;
}

HRESULT CStorageBootCommand::OnResult(HRESULT /*result*/) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // Another connection held the file's lock: nothing was read, and a later
    // start-up checks the file again.
    for (const auto& statement : GetStatements()) {
        if (!statement || !statement->MetBusyFile()) continue;
        if (os::ComPtr<IKernelInitializeCallback> callback = m_callback.GetCallback())
            callback->Complete(m_callback.GetSource(), kStorageBusy, m_callback.GetCookie());
        return kStorageBusy;
    }
    int64_t value = 0;
    if (m_taskMgr &&
        HighWaterMark(u"MaxTaskId", StatementId::kSelectMaxTaskId, kTaskIdCounterShift, &value))
        m_taskMgr->RaiseTaskIdCounter(static_cast<uint64_t>(value));
    if (m_categoryMgr &&
        HighWaterMark(u"MaxCategoryId", StatementId::kSelectMaxCategoryId, 0, &value))
        m_categoryMgr->RaiseCategoryIdCounter(static_cast<uint32_t>(value));
    if (m_categoryMgr &&
        HighWaterMark(u"MaxCategoryViewId", StatementId::kSelectMaxCategoryViewId, 0, &value))
        m_categoryMgr->RaiseViewIdCounter(static_cast<uint32_t>(value));
    // Kept alive across the call: the callback may end the kernel's hold on us.
    if (os::ComPtr<IKernelInitializeCallback> callback = m_callback.GetCallback())
        callback->Complete(m_callback.GetSource(), S_OK, m_callback.GetCookie());
    return S_OK;
}

}  // namespace ZkTorvane
