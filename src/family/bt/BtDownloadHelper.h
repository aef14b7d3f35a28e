// CBtDownloadHelper: the process-wide BitTorrent helper. It makes torrent
// parsers, importers and magnet downloaders, parses magnet links through the engine, keeps the
// magnet save folder and passes the configuration folder and the scheduled seeding period on to the
// task manager. Interface thread; the process-wide reference ends it.
#pragma once

#include <string>

#include "family/bt/BtDownloadHelperInterfaces.h"
#include "family/helper/DownloadHelperOwner.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CBtDownloadHelper : public IBtDownloadHelper {
public:
    using Interfaces = os::InterfaceMap<IBtDownloadHelper>;

    // A new helper; kEngineNotLoaded while the engine library is not loaded,
    // E_OUTOFMEMORY when it cannot be made. Interface thread.
    [[nodiscard]] static HRESULT Create(os::ComPtr<CBtDownloadHelper>* pHelper);

    // REQUIRES: owner outlives the helper or is cleared first. Interface thread.
    void SetOwner(IDownloadHelperOwner* owner);
    IDownloadHelperOwner* GetOwner() const { return m_owner; }
    // The magnet save folder, with one trailing separator or empty.
    const std::u16string& GetMagnetSavePath() const { return m_magnetSavePath; }

    HRESULT CreateSeedFileParser(const char16_t* path, IBtSeedFileParser** ppParser) override;
    HRESULT SetConfigurationFilePath(const char16_t* path) override;
    HRESULT GetConfigurationFilePath(os::BSTR* pText) override;
    HRESULT CreateTaskImporter(const char16_t* seedFile, const char16_t* rootPath,
                               IBtTaskImporter** ppImporter) override;
    HRESULT SetScheduledSeedingPeriod(uint32_t seconds) override;
    HRESULT GetScheduledSeedingPeriod(uint32_t* pSeconds) override;
    HRESULT ParseMagnetUrl(const char16_t* url, uint8_t* pId) override;
    HRESULT SetMagnetDownloadSavePath(const char16_t* path) override;
    HRESULT GetMagnetDownloadSavePath(os::BSTR* pText) override;
    HRESULT CreateMagnetDownloader(const char16_t* url, const char16_t* fileName,
                                   IBtMagnetDownloader** ppDownloader) override;

protected:
    CBtDownloadHelper() = default;
    virtual ~CBtDownloadHelper() = default;
    CBtDownloadHelper(const CBtDownloadHelper&) = delete;
    CBtDownloadHelper& operator=(const CBtDownloadHelper&) = delete;

private:
    IDownloadHelperOwner* m_owner = nullptr;
    std::u16string m_magnetSavePath;
    os::ThreadChecker m_thread;  // the interface thread
};

// The process-wide helper, made on the first call; null while it cannot be made
// (a later call tries again). Interface thread.
CBtDownloadHelper* GetBtDownloadHelperInstance();

}  // namespace ZkTorvane
