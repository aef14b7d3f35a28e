/*
 * Polls the engine for a magnet task and carries its status to the downloader and the callback.
 * Submit answers pending, and Query then reads the task, stores a changed status, reports it and
 * returns either pending or a final result. OnCompleted frees the downloader and passes that
 * result on. The job holds a reference to the downloader from SetDownloader until it completes or
 * is deleted.
 */
#include "family/bt/magnet/MagnetDownloadJob.h"

#include <utility>

#include "engine/DownloadInterface.h"
#include "family/helper/FamilyRequestCallbacks.h"
#include "family/helper/ProgressCallback.h"

namespace ZkTorvane {

// Matters for a job deleted before it completed; after OnCompleted the pointer is already null and
// a newer job's mark stays untouched.
CMagnetDownloadJob::~CMagnetDownloadJob() {
    if (m_downloader) m_downloader->SetDownloadJobAttached(false);
}

int CMagnetDownloadJob::IsKindOf(const os::GUID& kind) {
    return kind == MagnetDownloadJobKind || CEngineRequest::IsKindOf(kind);
}

const os::IID& CMagnetDownloadJob::GetCallbackIid() const { return IMagnetDownloadCallback::kIid; }

HRESULT CMagnetDownloadJob::SetDownloader(IMagnetDownloadOwner* downloader) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // The old downloader is let go before the new one is marked, so passing the same one again
    // still ends with it marked as attached.
    if (m_downloader) m_downloader->SetDownloadJobAttached(false);
    m_downloader = os::ComPtr<IMagnetDownloadOwner>(downloader);
    if (m_downloader) m_downloader->SetDownloadJobAttached(true);
    return 0;
}

// The two numberings differ: engine 0 becomes kMagnetStopped (2) and engine 2 becomes
// kMagnetTorrentDownloaded (3), so a plain cast would be wrong. An unknown value leaves *pStatus
// unchanged.
bool CMagnetDownloadJob::MapEngineStatus(int32_t engineStatus, uint32_t* pStatus) {
    switch (engineStatus) {
        case 0:
            *pStatus = kMagnetStopped;
            return true;
        case 1:
            *pStatus = kMagnetDownloading;
            return true;
        case 2:
            *pStatus = kMagnetTorrentDownloaded;
            return true;
        case 3:
            *pStatus = kMagnetFailed;
            return true;
        case -1:
            *pStatus = kMagnetWaiting;
            return true;
        default:
            return false;
    }
}

// Failing here without a downloader is what lets Query use the pointer unchecked.
HRESULT CMagnetDownloadJob::Submit() { return m_downloader ? E_PENDING : E_FAIL; }

HRESULT CMagnetDownloadJob::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    const int32_t task = m_downloader->GetEngineTaskId();
    uint32_t status = kMagnetWaiting;
    // The cancel comes first, so a torrent that finished since the last poll is still reported as
    // stopped.
    if (m_downloader->IsDownloadCancelled()) {
        // If the stop fails, the delete is not tried; the job ends with E_FAIL and the status
        // stays as it was.
        if (CallEngine<&EngineFunctionTable::stop_task>(task) != 0 ||
            CallEngine<&EngineFunctionTable::delete_task>(task) != 0) {
            return E_FAIL;
        }
        status = kMagnetStopped;
    } else {
        int32_t engineStatus = 0;
        const int32_t answer =
            CallEngine<&EngineFunctionTable::get_magnet_task_status>(task, &engineStatus);
        // A pending answer only means trying again at the next poll; other errors end the job.
        if (answer != 0) return answer == EngineResultPending ? E_PENDING : E_FAIL;
        if (!MapEngineStatus(engineStatus, &status)) return E_INVALIDARG;
    }
    if (status != m_downloader->GetStatus()) {
        m_downloader->SetStatus(status);
        // The script behind the callback may shut the executor down, deleting this.
        const os::WeakPtr<CMagnetDownloadJob> self = m_weakFactory.GetWeakPtr();
        CallProgress<IMagnetDownloadCallback, &IMagnetDownloadCallback::StatusChanged>(this,
                                                                                       GetCookie());
        // Once the job is deleted no member may be touched, so this returns at once.
        if (!self) return E_PENDING;
    }
    // Waiting and downloading fall to the default and keep the job polling.
    switch (status) {
        case kMagnetStopped:
            return S_FALSE;
        case kMagnetTorrentDownloaded:
            return S_OK;
        case kMagnetFailed:
            return E_FAIL;
        default:
            return E_PENDING;
    }
}

void CMagnetDownloadJob::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // The ended job polls no more: let the downloader go before Complete, so that
    // a download the callback starts is not refused as still running (nor marked
    // free later, when the executor deletes this job).
    const os::ComPtr<IMagnetDownloadOwner> downloader = std::move(m_downloader);
    if (downloader) downloader->SetDownloadJobAttached(false);
    // The local reference keeps the downloader alive until Complete has returned.
    CallComplete<IMagnetDownloadCallback>(this, result, GetCookie());
}

}  // namespace ZkTorvane
