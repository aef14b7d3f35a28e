/*
 * Fetches two texts and their code pages from the engine for the file an importer names.
 * SetImporter has to come first, since Submit fails without an importer; Submit then fills
 * m_handle, and Query asks with that handle. Only an S_OK query is read, through ReadAnswer, and
 * passed to the importer's SetImportResult.
 */
#include "family/p2sp/import/P2spTaskImportResultRequest.h"

#include <string>

#include "family/helper/EngineText.h"
#include "family/helper/FamilyRequestCallbacks.h"

namespace ZkTorvane {

int CP2spTaskImportResultRequest::IsKindOf(const os::GUID& kind) {
    return kind == P2spTaskImportResultRequestKind || CEngineRequest::IsKindOf(kind);
}

const os::IID& CP2spTaskImportResultRequest::GetCallbackIid() const {
    return IP2spTaskImportResultCallback::kIid;
}

// Set the callback before calling this: with a result already held, Complete runs inside the call.
// The 1 then tells the caller that nothing is left to submit.
HRESULT CP2spTaskImportResultRequest::SetImporter(IP2spImportResultOwner* importer) {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!importer) return E_INVALIDARG;
    if (importer->HasImportResult()) {
        Complete(S_OK);
        return 1;
    }
    m_importer = os::ComPtr<IP2spImportResultOwner>(importer);
    return 0;
}

HRESULT CP2spTaskImportResultRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_importer) return E_FAIL;
    const std::u16string path = m_importer->GetImportFilePath();
    return MapEngineSubmitResult(CallEngine<&EngineFunctionTable::submit_get_url_str_opt_u>(
        path.c_str(), static_cast<uint32_t>(path.size()), kTextCapacity, kTextCapacity,
        m_handle.Put()));
}

bool CP2spTaskImportResultRequest::ReadAnswer(const char16_t* url, uint32_t urlLength,
                                              uint32_t urlCodePage, const char16_t* referenceUrl,
                                              uint32_t referenceLength, uint32_t referenceCodePage,
                                              P2spImportResult* pOut) {
    // The URL may already be in pOut when the reference URL is refused, so pOut is not to be used
    // after false.
    if (!TakeEngineText(url, kTextCapacity, urlLength, &pOut->url) ||
        !TakeEngineText(referenceUrl, kTextCapacity, referenceLength, &pOut->referenceUrl)) {
        return false;
    }
    pOut->urlCodePage = urlCodePage;
    pOut->referenceUrlCodePage = referenceCodePage;
    return true;
}

HRESULT CP2spTaskImportResultRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    std::vector<char16_t> url(kTextCapacity);
    std::vector<char16_t> referenceUrl(kTextCapacity);
    // Both lengths go in as the buffer's capacity and come back as what the engine reports.
    uint32_t urlLength = kTextCapacity;
    uint32_t referenceLength = kTextCapacity;
    // Reads as -1, unknown, if the engine leaves it alone.
    uint32_t urlCodePage = 0xFFFFFFFF;
    uint32_t referenceCodePage = 0xFFFFFFFF;
    const HRESULT hr =
        MapEngineQueryResult(CallEngine<&EngineFunctionTable::query_get_url_str_result_u>(
                                 m_handle.Get(), url.data(), &urlLength, &urlCodePage,
                                 referenceUrl.data(), &referenceLength, &referenceCodePage),
                             &m_handle);
    // Any other answer goes back as it is, and the importer is told nothing.
    if (hr != S_OK) return hr;
    P2spImportResult result;
    if (!ReadAnswer(url.data(), urlLength, urlCodePage, referenceUrl.data(), referenceLength,
                    referenceCodePage, &result)) {
        return E_FAIL;
    }
    m_importer->SetImportResult(result);
    return S_OK;
}

}  // namespace ZkTorvane
