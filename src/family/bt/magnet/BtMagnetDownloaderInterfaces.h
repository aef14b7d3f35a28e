// The script-visible face of a magnet download: it fetches the torrent file a
// magnet link names into the BitTorrent helper's magnet save folder. Interface
// thread.
#pragma once

#include <cstdint>

#include "foundation/links/ProxyInfoInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct IBtMagnetDownloader : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("6235C673-95D1-4A8A-8098-1EF12382E78D");
    // Creates and starts the engine's magnet task and follows it; the callback's
    // IMagnetDownloadCallback hears every status change and the end (S_OK with the
    // torrent file in the folder, S_FALSE stopped or cancelled, E_FAIL failed, or
    // the engine's failure). S_OK while it runs; E_FAIL when the engine refuses
    // the task or its start (no callback); kMagnetDownloadRunning while an
    // earlier download of this downloader is still followed.
    virtual HRESULT DownloadAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // Asks the running download to stop: its next poll stops and deletes the
    // engine task. S_OK.
    virtual HRESULT Cancel() = 0;
    // The status (MagnetStatus: 0 not started, 1 in progress, 2 stopped or
    // cancelled, 3 torrent file downloaded, 4 failed).
    virtual HRESULT GetStatus(uint32_t* pStatus) = 0;
    // The torrent file's name (empty until DownloadAsync named it, unless the
    // creator gave one). E_INVALIDARG unless pText is non-null and points to null.
    virtual HRESULT GetFileName(os::BSTR* pText) = 0;
    // Stores a copy of proxy (or type 0 for null) for every protocol kind in mask,
    // given to the engine task of the next download. S_OK.
    virtual HRESULT SetProxy(uint32_t mask, IProxyInfo* proxy) = 0;
    // The proxy of the lowest kind in mask with one reference; E_FAIL (null) when
    // that kind has none. E_INVALIDARG unless ppProxy is non-null and points to null.
    virtual HRESULT GetProxy(uint32_t mask, IProxyInfo** ppProxy) = 0;

protected:
    ~IBtMagnetDownloader() = default;
};

}  // namespace ZkTorvane
