/*
 * Starts an engine task that fetches a magnet link's torrent file and leaves the rest to a polling
 * job. DownloadAsync settles the folder and file name, creates the task, applies the stored
 * proxies, starts the task and attaches a CMagnetDownloadJob. From then on the two meet in shared
 * fields: the job reads the cancel flag and task id and writes the status, while callers set the
 * flag and read the status. The attached flag, which the job sets and clears, bars a second
 * download meanwhile. The fields have no lock; they belong to the interface thread.
 */
#include "family/bt/magnet/BtMagnetDownloader.h"

#include <algorithm>
#include <utility>

#include "engine/DownloadInterface.h"
#include "engine/EngineProxy.h"
#include "family/bt/BtDownloadHelper.h"
#include "family/helper/SideCommandStart.h"
#include "foundation/FileUtil.h"
#include "foundation/PathUtil.h"
#include "foundation/crypto/HashId20.h"
#include "platform/text/BstrOut.h"

namespace ZkTorvane {

HRESULT CBtMagnetDownloader::Create(std::u16string url, std::u16string fileName,
                                    const uint8_t* infoHash, CBtDownloadHelper* helper,
                                    IBtMagnetDownloader** ppDownloader) {
    // An out pointer that already holds something is refused, so a reference the caller still owns
    // is not overwritten.
    if (!helper || !ppDownloader || *ppDownloader) return E_INVALIDARG;
    // The engine writes the torrent under this name into the save folder.
    if (!fileName.empty() && !zk::win32::IsSinglePathComponent(fileName)) return E_INVALIDARG;
    os::ComPtr<CBtMagnetDownloader> downloader = os::ComObject<CBtMagnetDownloader>::Create(
        std::move(url), std::move(fileName), infoHash, helper);
    // Detach then hands the single reference to the caller; the local pointer drops its own on
    // return.
    if (!downloader) return E_OUTOFMEMORY;
    *ppDownloader = os::ComPtr<IBtMagnetDownloader>(downloader.Get()).Detach();
    return S_OK;
}

CBtMagnetDownloader::CBtMagnetDownloader(std::u16string url, std::u16string fileName,
                                         const uint8_t* infoHash, CBtDownloadHelper* helper)
    : m_url(std::move(url)), m_fileName(std::move(fileName)), m_helper(helper) {
    // A non-null infoHash must point to at least 20 bytes, since the copy length comes from the
    // array and not from the caller.
    if (infoHash) std::copy(infoHash, infoHash + sizeof m_infoHash, m_infoHash);
}

CBtMagnetDownloader::~CBtMagnetDownloader() { ZK_ASSERT_THREAD(m_thread); }

// The helper's own folder wins; the default is made only when that is empty. The path is read back
// after storing it, so the engine gets the form the helper keeps.
bool CBtMagnetDownloader::SaveFolder(std::u16string* pFolder) {
    *pFolder = m_helper->GetMagnetSavePath();
    if (!pFolder->empty()) return true;
    std::u16string folder;
    zk::win32::GetModuleFolder(&folder);
    if (folder.empty()) return false;
    // The name is appended without a separator, so this relies on the module folder ending in one.
    folder += kDefaultSaveFolderName;
    if (!zk::win32::CreateDirectoryTree(folder.c_str())) return false;
    (void)m_helper->SetMagnetDownloadSavePath(folder.c_str());
    *pFolder = m_helper->GetMagnetSavePath();
    return true;
}

void CBtMagnetDownloader::DiscardEngineTask() {
    (void)CallEngine<&EngineFunctionTable::stop_task>(m_engineTaskId);
    (void)CallEngine<&EngineFunctionTable::delete_task>(m_engineTaskId);
}

HRESULT CBtMagnetDownloader::DownloadAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // A second engine task would replace the id the running job polls, leaving
    // the first one to run on unseen.
    if (m_jobAttached) return kMagnetDownloadRunning;
    // Checked before the engine task exists, so a missing owner or executor leaves nothing to
    // undo.
    IDownloadHelperOwner* owner = m_helper->GetOwner();
    if (!owner || !owner->GetCommandExecutor()) return E_FAIL;
    std::u16string folder;
    if (!SaveFolder(&folder)) return E_FAIL;
    // The hash name is stored in m_fileName, so later downloads reuse it and GetFileName reports
    // it. A hash starting with bytes 01 AB gives "01AB", then the other 36 digits and ".torrent".
    if (m_fileName.empty()) {
        std::string hex;
        CHashId20(m_infoHash, sizeof m_infoHash).ToHexString(&hex);
        m_fileName.assign(hex.begin(), hex.end());
        m_fileName += u".torrent";
    }
    int32_t task = 0;
    if (CallEngine<&EngineFunctionTable::create_magnet_task_u>(
            m_url.data(), static_cast<uint32_t>(m_url.size()), folder.data(),
            static_cast<uint32_t>(folder.size()), m_fileName.data(),
            static_cast<uint32_t>(m_fileName.size()), &task) != TE_OK) {
        // The previous task id and status are still in place here, as both are replaced only after
        // a successful create.
        return E_FAIL;
    }
    m_engineTaskId = task;
    // A new download starts afresh: an earlier cancel must not end it at once.
    m_cancelled = false;
    // Set directly, so the callback does not hear of this reset.
    m_status = kMagnetWaiting;
    // A proxy the engine refuses leaves the download to go without it.
    (void)ApplyAllProtocolProxies(m_proxies, task);
    if (CallEngine<&EngineFunctionTable::start_task>(task) != TE_OK) {
        DiscardEngineTask();
        return E_FAIL;
    }
    // SetDownloader marks this object busy and takes a reference to it, so the caller may release
    // the downloader while the job runs.
    const HRESULT hr = StartSideCommand<CMagnetDownloadJob>(
        owner, callback, static_cast<IBtMagnetDownloader*>(this), cookie,
        [this](CMagnetDownloadJob& job) { return job.SetDownloader(this); });
    // Nothing follows the engine task when the job did not start.
    if (FAILED(hr)) DiscardEngineTask();
    return hr;
}

HRESULT CBtMagnetDownloader::Cancel() {
    ZK_ASSERT_THREAD(m_thread);
    // Only raises the flag. The job acts on it at its next poll, up to 500 ms later; with no job
    // attached, the next DownloadAsync clears it again.
    m_cancelled = true;
    return S_OK;
}

HRESULT CBtMagnetDownloader::GetStatus(uint32_t* pStatus) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pStatus) return E_INVALIDARG;
    *pStatus = m_status;
    return S_OK;
}

HRESULT CBtMagnetDownloader::GetFileName(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_fileName, pText);
}

// The list is read when DownloadAsync creates a task, so a change made during a download waits for
// the next one.
HRESULT CBtMagnetDownloader::SetProxy(uint32_t mask, IProxyInfo* proxy) {
    ZK_ASSERT_THREAD(m_thread);
    (void)m_proxies.SetProxyByTypeMask(mask, proxy);
    return S_OK;
}

HRESULT CBtMagnetDownloader::GetProxy(uint32_t mask, IProxyInfo** ppProxy) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppProxy || *ppProxy) return E_INVALIDARG;
    CProxyInfo* proxy = m_proxies.GetProxyByTypeMask(mask);
    if (!proxy) return E_FAIL;
    // QueryInterface adds the reference that the caller must release.
    return static_cast<IProxyInfoSetting*>(proxy)->QueryInterface(
        IProxyInfo::kIid, reinterpret_cast<void**>(ppProxy));
}

bool CBtMagnetDownloader::IsDownloadCancelled() { return m_cancelled; }

int32_t CBtMagnetDownloader::GetEngineTaskId() { return m_engineTaskId; }

uint32_t CBtMagnetDownloader::GetStatus() { return m_status; }

void CBtMagnetDownloader::SetStatus(uint32_t status) {
    ZK_ASSERT_THREAD(m_thread);
    m_status = status;
}

// Called by the job when it takes the downloader, when it completes and when it is deleted before
// completing.
void CBtMagnetDownloader::SetDownloadJobAttached(bool attached) {
    ZK_ASSERT_THREAD(m_thread);
    m_jobAttached = attached;
}

}  // namespace ZkTorvane
