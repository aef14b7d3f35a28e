// Follows the engine task of a magnet link until its torrent file is
// downloaded, for the magnet downloader: every 500 ms it maps the engine's
// magnet status to the downloader's, tells the callback of each change, and ends
// when the torrent is there (S_OK), the download failed (E_FAIL) or stopped
// (S_FALSE); a cancelled downloader stops and deletes the engine task at the
// next poll. It never times out. Created and run on the interface thread; the
// executor deletes it.
#pragma once

#include <cstdint>

#include "engine/EngineRequest.h"
#include "platform/WeakPtr.h"

namespace ZkTorvane {

inline constexpr os::GUID MagnetDownloadJobKind =
    os::MakeGuid("6FCD06DE-6170-4167-AD1B-F6E82401B8A7");

// The downloader's status values.
enum MagnetStatus : uint32_t {
    kMagnetWaiting = 0,
    kMagnetDownloading = 1,
    kMagnetStopped = 2,
    kMagnetTorrentDownloaded = 3,
    kMagnetFailed = 4,
};

// What the job reads of the magnet downloader and tells it. Interface thread.
struct IMagnetDownloadOwner : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("8C1F5B3A-2E7D-4A96-B0C4-6D9E2A7F1B35");
    virtual bool IsDownloadCancelled() = 0;
    virtual int32_t GetEngineTaskId() = 0;
    virtual uint32_t GetStatus() = 0;
    virtual void SetStatus(uint32_t status) = 0;
    // A job keeps the downloader (true, from SetDownloader) or lets it go
    // (false, when the job completes, before its callback, or is deleted unended).
    virtual void SetDownloadJobAttached(bool attached) = 0;

protected:
    ~IMagnetDownloadOwner() = default;
};

class CMagnetDownloadJob final : public CEngineRequest {
public:
    static constexpr uint32_t kInterval = 500;

    CMagnetDownloadJob() : CEngineRequest(kInterval, 0) {}
    ~CMagnetDownloadJob() override;

    const os::GUID* GetTypeId() override { return &MagnetDownloadJobKind; }
    int IsKindOf(const os::GUID& kind) override;
    // Keeps the downloader and tells it so; 0. Interface thread.
    HRESULT SetDownloader(IMagnetDownloadOwner* downloader);

    // The downloader's status for the engine's magnet status; false for a value
    // the engine does not give. Any thread.
    static bool MapEngineStatus(int32_t engineStatus, uint32_t* pStatus);

protected:
    const os::IID& GetCallbackIid() const override;
    // Nothing to submit: the engine task exists already. E_PENDING.
    HRESULT Submit() override;
    HRESULT Query() override;
    // Through the callback's second operation, Complete.
    void OnCompleted(HRESULT result) override;

private:
    os::ComPtr<IMagnetDownloadOwner> m_downloader;
    os::WeakPtrFactory<CMagnetDownloadJob> m_weakFactory{this};
};

}  // namespace ZkTorvane
