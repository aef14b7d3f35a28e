/*
 * Drives one engine re-import from start to end. Submit starts the operation and asks for its
 * first state, Query reads one state and either ends the request or asks for the next, and
 * OnCompleted passes the outcome to the callback. The temporary file's path names the import in
 * the engine calls that start, follow and erase it, so SetImporter has to run before Submit. The
 * importer supplies the cancel flag, the file size and the configuration folder, and is told of
 * progress and completion.
 */
#include "family/emule/EmuleTaskImportRequest.h"

#include "family/helper/FamilyRequestCallbacks.h"
#include "family/helper/ProgressCallback.h"
#include "foundation/PathUtil.h"

namespace ZkTorvane {

uint32_t ImportPercent(uint64_t processed, uint64_t fileSize) {
    // An empty file has nothing to process: no division by its size.
    if (fileSize == 0) return 0;
    if (processed >= fileSize) return 100;
    // The product is made in 128 bits because processed * 100 would overflow 64 bits from about
    // 1.8e17 on. The division rounds down: 50 of 200 gives 25, and a file short of its last byte
    // stays at 99.
    return static_cast<uint32_t>(static_cast<unsigned __int128>(processed) * 100 / fileSize);
}

int CEmuleTaskImportRequest::IsKindOf(const os::GUID& kind) {
    return kind == EmuleTaskImportRequestKind || CEngineRequest::IsKindOf(kind);
}

const os::IID& CEmuleTaskImportRequest::IEmuleImportCallbackIid() {
    return IEmuleTaskImportCallback::kIid;
}

HRESULT CEmuleTaskImportRequest::SetImporter(IEmuleImportOwner* importer,
                                             std::u16string temporaryFile,
                                             std::u16string destination) {
    ZK_ASSERT_THREAD(m_threadChecker);
    m_importer = os::ComPtr<IEmuleImportOwner>(importer);
    m_temporaryFile = std::move(temporaryFile);
    m_destination = std::move(destination);
    return 0;
}

HRESULT CEmuleTaskImportRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    // Query and EraseEngineResult use m_importer unchecked and rely on this refusal.
    if (!m_importer) return E_FAIL;
    std::u16string folder = m_importer->GetConfigurationPath();
    // A path of fewer than two characters, such as an empty one or a lone "/", does not count as a
    // configuration folder; the module's folder takes its place.
    if (folder.size() < 2) zk::win32::GetModuleFolder(&folder);
    const auto length = static_cast<uint32_t>(m_temporaryFile.size());
    // Starting the re-import and asking for its state are two calls, and the second one fills the
    // handle that Query polls. If the start is refused, no state is asked for.
    if (CallEngine<&EngineFunctionTable::emule_tempfile_reimport_u>(
            m_temporaryFile.c_str(), length, folder.c_str(), static_cast<uint32_t>(folder.size()),
            m_destination.c_str(), static_cast<uint32_t>(m_destination.size())) != 0) {
        return E_FAIL;
    }
    return MapEngineSubmitResult(
        CallEngine<&EngineFunctionTable::submit_get_emule_tempfile_reimport_result_opt_u>(
            m_temporaryFile.c_str(), length, m_handle.Put()));
}

bool CEmuleTaskImportRequest::ReportProgress(uint32_t cookie) {
    // The script behind the callback may shut the executor down, deleting this.
    const os::WeakPtr<CEmuleTaskImportRequest> self = m_weakFactory.GetWeakPtr();
    CallProgress<IEmuleTaskImportCallback>(this, cookie);
    // The weak pointer lives on the stack, so it can still be tested when the members are gone.
    return static_cast<bool>(self);
}

void CEmuleTaskImportRequest::EraseEngineResult() {
    const int32_t answer = CallEngine<&EngineFunctionTable::erase_emule_tempfile_reimport_result_u>(
        m_temporaryFile.c_str(), static_cast<uint32_t>(m_temporaryFile.size()));
    // Once erased, the result can no longer be fetched, so the importer must not pass for
    // completed.
    if (answer == 0) m_importer->SetImportCompleted(false);
    if (answer == NoEngineOperation) m_handle.Forget();
}

HRESULT CEmuleTaskImportRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    const auto length = static_cast<uint32_t>(m_temporaryFile.size());
    // A cancel takes effect here, at the next poll, before any state is read. It makes no progress
    // call, and the direct erase, unlike EraseEngineResult, leaves the importer's completed flag
    // alone.
    if (m_importer->IsImportCancelled()) {
        return CallEngine<&EngineFunctionTable::erase_emule_tempfile_reimport_result_u>(
                   m_temporaryFile.c_str(), length) == 0
                   ? S_OK
                   : E_FAIL;
    }
    uint32_t state = 0;
    uint64_t processed = 0;
    const int32_t answer = CallEngine<&EngineFunctionTable::query_emule_tempfile_reimport_result>(
        m_handle.Get(), &state, &processed);
    if (answer == EngineResultPending) return E_PENDING;
    if (answer != 0) {
        if (answer == NoEngineOperation) m_handle.Forget();
        EraseEngineResult();
        return E_FAIL;
    }
    switch (state) {
        case 0: {
            // On false this object is already deleted, so return at once: the lines below would
            // read freed members.
            if (!ReportProgress(GetCookie())) return E_PENDING;
            // The callback hears of each state 0, the importer only of a changed size: 50 answered
            // twice makes two progress calls but one SetImportProgress. As m_lastProcessed starts
            // at 0, a first answer of 0 is not handed on.
            if (processed != m_lastProcessed) {
                m_lastProcessed = processed;
                m_importer->SetImportProgress(processed,
                                              ImportPercent(processed, m_importer->GetFileSize()));
            }
            // The engine answers each state once: ask again for the next.
            const int32_t resubmitted =
                CallEngine<&EngineFunctionTable::submit_get_emule_tempfile_reimport_result_opt_u>(
                    m_temporaryFile.c_str(), length, m_handle.Put());
            if (resubmitted == 0) return E_PENDING;
            if (resubmitted == NoEngineOperation) m_handle.Forget();
            return E_FAIL;
        }
        case 1:
            if (!ReportProgress(GetCookie())) return E_PENDING;
            // Marked before S_OK leads to Complete, so the callback can call RequestResultAsync
            // from there.
            m_importer->SetImportCompleted(true);
            return S_OK;
        case kStateAbandoned:
            // The callback gets 9 where it otherwise gets its cookie; after that the import ends
            // like any unlisted state, with the result erased and E_FAIL.
            if (!ReportProgress(kStateAbandoned)) return E_PENDING;
            [[fallthrough]];
        default:
            EraseEngineResult();
            return E_FAIL;
    }
}

void CEmuleTaskImportRequest::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_threadChecker);
    CallComplete<IEmuleTaskImportCallback>(this, result, GetCookie());
}

}  // namespace ZkTorvane
