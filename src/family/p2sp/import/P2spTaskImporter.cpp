/*
 * Runs a URL lookup for one data file and keeps the outcome for callers. RequestResultAsync starts
 * a request that is given the importer itself; the request then calls back into HasImportResult,
 * GetImportFilePath and SetImportResult. The first answer creates the result object, and from then
 * on HasImportResult makes further requests complete at once. GetResult hands out that same
 * object.
 */
#include "family/p2sp/import/P2spTaskImporter.h"

#include <utility>

#include "family/helper/SideCommandStart.h"
#include "family/p2sp/P2spDownloadHelper.h"
#include "family/p2sp/import/P2spTaskImportResultRequest.h"
#include "platform/text/BstrOut.h"

namespace ZkTorvane {

CP2spTaskImporterResult::CP2spTaskImporterResult(std::u16string dataFile)
    : m_dataFile(std::move(dataFile)) {}

HRESULT CP2spTaskImporterResult::GetUrl(os::BSTR* pUrl, os::BSTR* pReferenceUrl) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pUrl || *pUrl || !pReferenceUrl || *pReferenceUrl) return E_INVALIDARG;
    // The URL waits in a local until the reference URL is copied too. If the second copy fails,
    // the first is freed and *pUrl is still null, so the caller never has one string without the
    // other.
    os::BSTR url = nullptr;
    HRESULT hr = os::CopyToBstrOut(m_result.url, &url);
    if (FAILED(hr)) return hr;
    hr = os::CopyToBstrOut(m_result.referenceUrl, pReferenceUrl);
    if (FAILED(hr)) {
        os::SysFreeString(url);
        return hr;
    }
    *pUrl = url;
    return S_OK;
}

HRESULT CP2spTaskImporterResult::GetDataFile(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_dataFile, pText);
}

HRESULT CP2spTaskImporterResult::GetCodePage(int32_t* pUrlCodePage, int32_t* pReferenceCodePage) {
    ZK_ASSERT_THREAD(m_thread);
    // The stored 0xFFFFFFFF becomes -1 here, the interface's value for unknown.
    if (pUrlCodePage) *pUrlCodePage = static_cast<int32_t>(m_result.urlCodePage);
    if (pReferenceCodePage)
        *pReferenceCodePage = static_cast<int32_t>(m_result.referenceUrlCodePage);
    return S_OK;
}

// Whoever already holds this object from GetResult sees the new values as well.
void CP2spTaskImporterResult::Assign(const P2spImportResult& result) {
    ZK_ASSERT_THREAD(m_thread);
    m_result = result;
}

HRESULT CP2spTaskImporter::Create(std::u16string dataFile, CP2spDownloadHelper* helper,
                                  IP2spTaskImporter** ppImporter) {
    // *ppImporter has to be null on entry, otherwise a reference the caller still held there would
    // be overwritten and lost.
    if (!helper || !ppImporter || *ppImporter) return E_INVALIDARG;
    os::ComPtr<CP2spTaskImporter> importer =
        os::ComObject<CP2spTaskImporter>::Create(std::move(dataFile), helper);
    if (!importer) return E_OUTOFMEMORY;
    *ppImporter = os::ComPtr<IP2spTaskImporter>(importer.Get()).Detach();
    return S_OK;
}

CP2spTaskImporter::CP2spTaskImporter(std::u16string dataFile, CP2spDownloadHelper* helper)
    : m_helper(helper), m_dataFile(std::move(dataFile)) {}

CP2spTaskImporter::~CP2spTaskImporter() { ZK_ASSERT_THREAD(m_thread); }

HRESULT CP2spTaskImporter::RequestResultAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // SetImporter's answer decides what happens: 0 lets the request be submitted, and 1, for a
    // held result, comes back to the caller as S_FALSE.
    return StartSideCommand<CP2spTaskImportResultRequest>(
        m_helper->GetOwner(), callback, static_cast<IP2spTaskImporter*>(this), cookie,
        [this](CP2spTaskImportResultRequest& request) { return request.SetImporter(this); });
}

// The temporary ComPtr adds a reference and Detach gives it to the caller, so the importer keeps
// its own.
HRESULT CP2spTaskImporter::GetResult(IP2spTaskImporterResult** ppResult) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppResult || *ppResult) return E_INVALIDARG;
    if (!m_result) return E_FAIL;
    *ppResult = os::ComPtr<IP2spTaskImporterResult>(m_result.Get()).Detach();
    return S_OK;
}

bool CP2spTaskImporter::HasImportResult() { return m_result != nullptr; }

void CP2spTaskImporter::SetImportResult(const P2spImportResult& result) {
    ZK_ASSERT_THREAD(m_thread);
    // Two requests can both start before the first answer arrives. The second answer then updates
    // the existing object instead of replacing it, so callers and importer go on sharing one.
    if (!m_result) {
        m_result = os::ComObject<CP2spTaskImporterResult>::Create(m_dataFile);
        if (!m_result) return;
    }
    m_result->Assign(result);
}

std::u16string CP2spTaskImporter::GetImportFilePath() { return m_dataFile; }

}  // namespace ZkTorvane
