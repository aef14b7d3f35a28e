/*
 * Joins the importer that scripts see to the two jobs that talk to the engine. ImportAsync and
 * RequestResultAsync each start a job on the executor of the helper's owner, and the job then
 * calls back into this object for its inputs, the cancel flag, the progress and the result. Once
 * m_result is set it is not cleared, so later requests complete at once without the engine.
 */
#include "family/bt/import/BtTaskImporter.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "engine/DownloadInterface.h"
#include "family/bt/BtDownloadHelper.h"
#include "family/bt/import/BtTaskImportResultJob.h"
#include "family/helper/SideCommandStart.h"
#include "platform/text/BstrOut.h"

namespace ZkTorvane {

HRESULT CBtTaskImporterResult::GetSeedFileName(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_result.seedFileName, pText);
}

HRESULT CBtTaskImporterResult::GetRootPath(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_result.rootPath, pText);
}

// Replaces the texts in place, so a result object handed out earlier shows the new ones.
void CBtTaskImporterResult::Assign(const BtImportResult& result) {
    ZK_ASSERT_THREAD(m_thread);
    m_result = result;
}

HRESULT CBtTaskImporter::Create(std::u16string seedFile, std::u16string rootPath,
                                CBtDownloadHelper* helper, IBtTaskImporter** ppImporter) {
    // An out pointer that already holds something is refused, as overwriting it would lose that
    // reference.
    if (!helper || !ppImporter || *ppImporter) return E_INVALIDARG;
    if (!CDownloadInterface::IsLoaded()) return kEngineNotLoaded;
    os::ComPtr<CBtTaskImporter> importer =
        os::ComObject<CBtTaskImporter>::Create(std::move(seedFile), std::move(rootPath), helper);
    if (!importer) return E_OUTOFMEMORY;
    *ppImporter = os::ComPtr<IBtTaskImporter>(importer.Get()).Detach();
    return S_OK;
}

CBtTaskImporter::CBtTaskImporter(std::u16string seedFile, std::u16string rootPath,
                                 CBtDownloadHelper* helper)
    : m_seedFile(std::move(seedFile)), m_rootPath(std::move(rootPath)), m_helper(helper) {}

CBtTaskImporter::~CBtTaskImporter() {
    ZK_ASSERT_THREAD(m_thread);
    // Each counted job holds a reference, so the last reference can go only when the count is back
    // at 0.
    assert(m_importJobs == 0 && "a job holds its importer");
}

HRESULT CBtTaskImporter::ImportAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // Clears an earlier Cancel; otherwise the new job would end with kImportCancelled as soon as
    // it polled.
    m_cancelled = false;
    return StartSideCommand<CBtTaskImportJob>(
        m_helper->GetOwner(), callback, static_cast<IBtTaskImporter*>(this), cookie,
        [this](CBtTaskImportJob& job) { return job.SetImporter(this); });
}

// Only sets the flag, which the job reads when it polls. The count drops when the job is deleted,
// so with one import running this answers E_PENDING, and S_OK once that job is gone.
HRESULT CBtTaskImporter::Cancel() {
    ZK_ASSERT_THREAD(m_thread);
    m_cancelled = true;
    return m_importJobs ? E_PENDING : S_OK;
}

HRESULT CBtTaskImporter::GetProgress(uint32_t* pPercent) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pPercent) return E_INVALIDARG;
    *pPercent = m_progress;
    return S_OK;
}

// Result jobs are not counted in m_importJobs, so Cancel does not wait for them.
HRESULT CBtTaskImporter::RequestResultAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return StartSideCommand<CBtTaskImportResultJob>(
        m_helper->GetOwner(), callback, static_cast<IBtTaskImporter*>(this), cookie,
        [this](CBtTaskImportResultJob& job) { return job.SetImporter(this); });
}

HRESULT CBtTaskImporter::GetResult(IBtTaskImporterResult** ppResult) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppResult || *ppResult) return E_INVALIDARG;
    if (!m_result) return E_FAIL;
    *ppResult = os::ComPtr<IBtTaskImporterResult>(m_result.Get()).Detach();
    return S_OK;
}

bool CBtTaskImporter::HasImportResult() { return m_result != nullptr; }

bool CBtTaskImporter::IsImportCancelled() { return m_cancelled; }

std::u16string CBtTaskImporter::GetFilePath() { return m_seedFile; }

// The engine's second text is the root folder of the existing data.
std::u16string CBtTaskImporter::GetSecondText() { return m_rootPath; }

std::u16string CBtTaskImporter::GetConfigurationPath() {
    IDownloadHelperOwner* owner = m_helper->GetOwner();
    // Without an owner the path is empty, and the import job then refuses to be submitted.
    return owner ? owner->GetBtConfigurationFilePath() : std::u16string();
}

uint32_t CBtTaskImporter::GetProgress() { return m_progress; }

void CBtTaskImporter::SetProgress(uint32_t percent) {
    // A reported 250 is stored as 100. The limit also keeps an engine figure of 0xFFFFFFFF from
    // reading as "no progress yet".
    ZK_ASSERT_THREAD(m_thread);
    // The engine's figure is outside data; 100 ends the import anyway.
    m_progress = std::min(percent, 100u);
}

void CBtTaskImporter::RequestResult() {
    // Without a callback nothing hears the end: a failure shows as no result.
    (void)RequestResultAsync(nullptr, 0);
}

void CBtTaskImporter::SetImportJobAttached(bool attached) {
    ZK_ASSERT_THREAD(m_thread);
    // The count is unsigned: going below 0 would wrap to 0xFFFFFFFF and leave Cancel answering
    // E_PENDING.
    assert((attached || m_importJobs > 0) && "a job let go of an importer it did not hold");
    m_importJobs = attached ? m_importJobs + 1 : m_importJobs - 1;
}

void CBtTaskImporter::SetImportResult(const BtImportResult& result) {
    ZK_ASSERT_THREAD(m_thread);
    // The object is made on the first result and reused after that. If it can't be made, GetResult
    // goes on answering E_FAIL.
    if (!m_result) {
        m_result = os::ComObject<CBtTaskImporterResult>::Create();
        if (!m_result) return;
    }
    m_result->Assign(result);
}

}  // namespace ZkTorvane
