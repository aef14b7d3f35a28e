// CBtMagnetDownloader: fetches the torrent file a magnet link names. Each
// DownloadAsync creates and starts an engine magnet task that writes the file
// into the BitTorrent helper's magnet save folder, and hands the polling to a
// CMagnetDownloadJob, which keeps this downloader until it ends; one download
// runs at a time. Interface thread; the last reference ends it.
#pragma once

#include <cstdint>
#include <string>

#include "family/bt/magnet/BtMagnetDownloaderInterfaces.h"
#include "family/bt/magnet/MagnetDownloadJob.h"
#include "foundation/KernelResults.h"
#include "foundation/links/ProtocolProxyList.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CBtDownloadHelper;

class CBtMagnetDownloader : public IBtMagnetDownloader, public IMagnetDownloadOwner {
public:
    using Interfaces = os::InterfaceMap<IBtMagnetDownloader, IMagnetDownloadOwner>;

    // The folder of this module under which the torrents go while the helper has
    // no magnet save folder: never the module folder itself, which the kernel
    // loads its libraries from.
    static constexpr char16_t kDefaultSaveFolderName[] = u"MagnetTorrents";

    // A downloader of url in *ppDownloader with one reference. fileName, when not
    // empty, names the torrent file and must be one path component
    // (E_INVALIDARG); otherwise the 20-byte infoHash names it when the download
    // starts. E_INVALIDARG for a null helper or out pointer, or *ppDownloader not
    // null; E_OUTOFMEMORY. Interface thread.
    [[nodiscard]] static HRESULT Create(std::u16string url, std::u16string fileName,
                                        const uint8_t* infoHash, CBtDownloadHelper* helper,
                                        IBtMagnetDownloader** ppDownloader);

    HRESULT DownloadAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT Cancel() override;
    HRESULT GetStatus(uint32_t* pStatus) override;
    HRESULT GetFileName(os::BSTR* pText) override;
    HRESULT SetProxy(uint32_t mask, IProxyInfo* proxy) override;
    HRESULT GetProxy(uint32_t mask, IProxyInfo** ppProxy) override;

    // What the job reads and tells. Interface thread.
    bool IsDownloadCancelled() override;
    int32_t GetEngineTaskId() override;
    uint32_t GetStatus() override;
    void SetStatus(uint32_t status) override;
    void SetDownloadJobAttached(bool attached) override;

protected:
    CBtMagnetDownloader(std::u16string url, std::u16string fileName, const uint8_t* infoHash,
                        CBtDownloadHelper* helper);
    virtual ~CBtMagnetDownloader();
    CBtMagnetDownloader(const CBtMagnetDownloader&) = delete;
    CBtMagnetDownloader& operator=(const CBtMagnetDownloader&) = delete;

private:
    // The helper's magnet save folder; the default subfolder of the module
    // folder, made and stored in the helper, when it has none. False when that
    // folder cannot be made. Interface thread.
    bool SaveFolder(std::u16string* pFolder);
    // Stops and deletes the engine task of a download that did not get going.
    void DiscardEngineTask();

    const std::u16string m_url;
    std::u16string m_fileName;
    uint8_t m_infoHash[20] = {};
    os::ComPtr<CBtDownloadHelper> m_helper;
    int32_t m_engineTaskId = 0;
    CProtocolProxyList m_proxies;
    uint32_t m_status = kMagnetWaiting;
    bool m_cancelled = false;
    bool m_jobAttached = false;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
