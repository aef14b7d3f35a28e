/*
 * Holds the state of one import, which the two requests read and write back. ImportAsync starts
 * the request that polls the cancel flag and sets progress and completion; RequestResultAsync is
 * refused until completion is set, and its request then fills the result object. That object
 * exists from Create on, so GetResult can be called at any stage and what it hands out is filled
 * later. No lock guards the state, which is why the methods assert the interface thread.
 */
#include "family/emule/EmuleTaskImporter.h"

#include <utility>

#include "family/emule/EmuleDownloadHelper.h"
#include "family/emule/EmuleTaskImportResultRequest.h"
#include "family/helper/SideCommandStart.h"
#include "platform/file/File.h"
#include "platform/text/BstrOut.h"

namespace ZkTorvane {

// Until Assign is called the data file is the path given here and the link is empty, which is what
// HasImportResult goes by.
CEmuleTaskImporterResult::CEmuleTaskImporterResult(std::u16string dataFile) {
    m_result.dataFile = std::move(dataFile);
}

HRESULT CEmuleTaskImporterResult::GetE2kUrl(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_result.link, pText);
}

HRESULT CEmuleTaskImporterResult::GetDataFile(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_result.dataFile, pText);
}

// Changes the object in place, so a caller that took it from GetResult earlier sees the new link
// and data file too.
void CEmuleTaskImporterResult::Assign(const EmuleImportResult& result) {
    ZK_ASSERT_THREAD(m_thread);
    m_result = result;
}

HRESULT CEmuleTaskImporter::Create(std::u16string path, std::u16string destination,
                                   CEmuleDownloadHelper* helper, IEmuleTaskImporter** ppImporter) {
    // An out pointer that already holds something is refused, since overwriting it would lose that
    // reference.
    if (!helper || !ppImporter || *ppImporter) return E_INVALIDARG;
    // The path is copied here because the importer needs it as well; it is moved only in the
    // second Create.
    os::ComPtr<CEmuleTaskImporterResult> result =
        os::ComObject<CEmuleTaskImporterResult>::Create(path);
    if (!result) return E_OUTOFMEMORY;
    os::ComPtr<CEmuleTaskImporter> importer = os::ComObject<CEmuleTaskImporter>::Create(
        std::move(path), std::move(destination), helper, std::move(result));
    if (!importer) return E_OUTOFMEMORY;
    *ppImporter = os::ComPtr<IEmuleTaskImporter>(importer.Get()).Detach();
    return S_OK;
}

CEmuleTaskImporter::CEmuleTaskImporter(std::u16string path, std::u16string destination,
                                       CEmuleDownloadHelper* helper,
                                       os::ComPtr<CEmuleTaskImporterResult> result)
    : m_helper(helper),
      m_path(std::move(path)),
      m_destination(std::move(destination)),
      m_result(std::move(result)) {}

CEmuleTaskImporter::~CEmuleTaskImporter() { ZK_ASSERT_THREAD(m_thread); }

HRESULT CEmuleTaskImporter::ImportAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // Checked before the flag is cleared, so a refused call leaves an earlier cancel in force.
    if (!callback) return E_INVALIDARG;
    // A cancel ends the import it was meant for, not the next one.
    m_cancelled = false;
    return StartSideCommand<CEmuleTaskImportRequest>(
        m_helper->GetOwner(), callback, static_cast<IEmuleTaskImporter*>(this), cookie,
        [this](CEmuleTaskImportRequest& request) {
            return request.SetImporter(this, m_path, m_destination);
        });
}

HRESULT CEmuleTaskImporter::Cancel() {
    ZK_ASSERT_THREAD(m_thread);
    // Only raises a flag, which the running import request sees at its next poll and then erases
    // the engine's result. With no import running it has no effect, as the next ImportAsync clears
    // it.
    m_cancelled = true;
    return S_OK;
}

HRESULT CEmuleTaskImporter::GetProgress(uint32_t* pPercent) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pPercent) return E_INVALIDARG;
    // With a destination given, 100 is reported at any stage; a percentage is worked out only when
    // the destination is empty.
    if (m_completed || !m_destination.empty()) {
        *pPercent = 100;
        return S_OK;
    }
    // This call also fills m_fileSize, which the calculation below reads directly. S_FALSE sets a
    // size that is zero or could not be found apart from a real 0 percent.
    if (GetFileSize() == 0) {
        *pPercent = 0;
        return S_FALSE;
    }
    *pPercent = ImportPercent(m_processed, m_fileSize);
    return S_OK;
}

HRESULT CEmuleTaskImporter::RequestResultAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // The flag is set when the import request reads state 1, and cleared when a failed import's
    // result is erased.
    if (!m_completed) return E_FAIL;
    return StartSideCommand<CEmuleTaskImportResultRequest>(
        m_helper->GetOwner(), callback, static_cast<IEmuleTaskImporter*>(this), cookie,
        [this](CEmuleTaskImportResultRequest& request) {
            return request.SetImporter(this, m_path);
        });
}

HRESULT CEmuleTaskImporter::GetResult(IEmuleTaskImporterResult** ppResult) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppResult || *ppResult) return E_INVALIDARG;
    *ppResult = os::ComPtr<IEmuleTaskImporterResult>(m_result.Get()).Detach();
    return S_OK;
}

bool CEmuleTaskImporter::IsImportCancelled() { return m_cancelled; }

std::u16string CEmuleTaskImporter::GetConfigurationPath() {
    return m_helper->GetConfigurationPath();
}

uint64_t CEmuleTaskImporter::GetFileSize() {
    ZK_ASSERT_THREAD(m_thread);
    // 0 also stands for "not looked up yet", so an empty or unreadable file is looked up again at
    // each call, while a size once found is kept even if the file changes.
    if (m_fileSize == 0) m_fileSize = os::GetFileSize(m_path).value_or(0);
    return m_fileSize;
}

// The percentage is not kept: GetProgress works it out from m_processed with the same
// ImportPercent.
void CEmuleTaskImporter::SetImportProgress(uint64_t processed, uint32_t) {
    ZK_ASSERT_THREAD(m_thread);
    m_processed = processed;
}

void CEmuleTaskImporter::SetImportCompleted(bool completed) {
    ZK_ASSERT_THREAD(m_thread);
    m_completed = completed;
}

bool CEmuleTaskImporter::HasImportResult() { return !m_result->Get().link.empty(); }

void CEmuleTaskImporter::SetImportResult(const EmuleImportResult& result) {
    m_result->Assign(result);
}

}  // namespace ZkTorvane
