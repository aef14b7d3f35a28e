/*
 * Runs one engine re-import as a polled request. SetImporter attaches the object that supplies the
 * paths and takes the progress, and Submit needs it before it can start the engine. Query then
 * waits for the start's answer while m_start is held and follows the progress once it is released.
 * The script callback hears of each change of percentage and of the completion.
 */
#include "family/bt/import/BtTaskImportJob.h"

#include "family/helper/FamilyRequestCallbacks.h"
#include "family/helper/ProgressCallback.h"
#include "foundation/FileUtil.h"

namespace ZkTorvane {

CBtTaskImportJob::~CBtTaskImportJob() {
    if (m_importer) m_importer->SetImportJobAttached(false);
}

int CBtTaskImportJob::IsKindOf(const os::GUID& kind) {
    return kind == BtTaskImportJobKind || CEngineRequest::IsKindOf(kind);
}

const os::IID& CBtTaskImportJob::GetCallbackIid() const { return IBtTaskImportCallback::kIid; }

// Returns 1 when the importer already has its result: the job completes at once and the importer
// is not attached. Otherwise it returns 0 and the new importer replaces the current one; null only
// detaches.
HRESULT CBtTaskImportJob::SetImporter(IBtImportOwner* importer) {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (importer && importer->HasImportResult()) {
        Complete(S_OK);
        return 1;
    }
    // Detaching comes before attaching, so setting the same importer again leaves it marked as
    // attached.
    if (m_importer) m_importer->SetImportJobAttached(false);
    m_importer = os::ComPtr<IBtImportOwner>(importer);
    if (m_importer) m_importer->SetImportJobAttached(true);
    return 0;
}

// Query handles state 0 itself, as the start that succeeded. States without a code here, such as
// 5, become E_FAIL.
HRESULT CBtTaskImportJob::MapStartState(uint32_t state) {
    switch (state) {
        case 1:
            return kBtImportState1;
        case 2:
            return kBtImportState2;
        case 3:
            return kBtImportState3;
        case 4:
            return kBtImportState4;
        case 6:
            return kBtImportState6;
        default:
            return E_FAIL;
    }
}

HRESULT CBtTaskImportJob::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_importer) return E_FAIL;
    // The locals keep the text behind the c_str() pointers alive during the engine call. The
    // second text may be empty; the two paths may not.
    const std::u16string file = m_importer->GetFilePath();
    const std::u16string second = m_importer->GetSecondText();
    const std::u16string configuration = m_importer->GetConfigurationPath();
    if (file.empty() || configuration.empty()) return E_FAIL;
    zk::win32::CreateDirectoryTree(configuration.c_str());
    return MapEngineSubmitResult(
        CallEngine<&EngineFunctionTable::submit_start_bt_reimport_task_opt_u>(
            file.c_str(), static_cast<uint32_t>(file.size()), second.c_str(),
            static_cast<uint32_t>(second.size()), configuration.c_str(),
            static_cast<uint32_t>(configuration.size()), m_start.Put()));
}

void CBtTaskImportJob::CloseImport() { CallEngine<&EngineFunctionTable::close_bt_reimport_task>(); }

HRESULT CBtTaskImportJob::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_start.IsHeld()) return QueryProgress();
    uint32_t state = 0;
    const HRESULT hr =
        MapEngineQueryResult(CallEngine<&EngineFunctionTable::query_start_bt_reimport_task_result>(
                                 m_start.Get(), &state),
                             &m_start);
    if (hr != S_OK) return hr;
    // Releasing the handle is what switches later polls from the start's answer to the progress.
    m_start.Release();
    if (state == 0) return QueryProgress();
    // The start was answered with a state other than 0, so the import is closed before that state
    // becomes the request's result.
    CloseImport();
    return MapStartState(state);
}

HRESULT CBtTaskImportJob::QueryProgress() {
    uint32_t percent = 0;
    const int32_t answer = CallEngine<&EngineFunctionTable::query_bt_reimport_progress>(&percent);
    if (answer == 0) {
        // Only a changed percentage reaches the script, so repeated polls at the same value stay
        // silent.
        if (percent != m_importer->GetProgress()) {
            m_importer->SetProgress(percent);
            // The script behind the callback may shut the executor down, deleting this.
            const os::WeakPtr<CBtTaskImportJob> self = m_weakFactory.GetWeakPtr();
            CallProgress<IBtTaskImportCallback>(this, GetCookie());
            // The job is gone here, so the method leaves before it reads m_importer again.
            if (!self) return E_PENDING;
        }
        // Tested apart from the change above, so 100 ends the job even if the importer held that
        // value already. It also comes before the cancel check: a finished import wins over a late
        // cancellation.
        if (percent >= 100) {
            m_importer->RequestResult();
            return S_OK;
        }
    } else if (answer != EngineResultPending) {
        CloseImport();
        return E_FAIL;
    }
    // Reached while the engine answers pending too, so a cancellation need not wait for progress.
    // During the start phase it is noticed only after the start has been answered. It counts as
    // cancelled only if the engine's close returns 0.
    if (m_importer->IsImportCancelled()) {
        return CallEngine<&EngineFunctionTable::close_bt_reimport_task>() == 0 ? kImportCancelled
                                                                               : E_FAIL;
    }
    return E_PENDING;
}

void CBtTaskImportJob::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_threadChecker);
    CallComplete<IBtTaskImportCallback>(this, result, GetCookie());
}

}  // namespace ZkTorvane
