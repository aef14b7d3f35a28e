// The script-visible face of the BitTorrent download helper. Interface thread.
#pragma once

#include <cstdint>

#include "family/bt/import/BtTaskImporterInterfaces.h"
#include "family/bt/magnet/BtMagnetDownloaderInterfaces.h"
#include "family/bt/torrent/BtSeedFileInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

// Common rules: out pointers are non-null, and where a text or an interface is
// handed out they point to null on entry, else E_INVALIDARG; a null required
// input is E_INVALIDARG. Every link is a private link or a plain one.

struct IBtDownloadHelper : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("C49928DF-F0D2-4C0C-B47F-8146A42399B9");
    // A parser of the torrent file at path, owned by this helper.
    virtual HRESULT CreateSeedFileParser(const char16_t* path, IBtSeedFileParser** ppParser) = 0;
    // Stores the task manager's BitTorrent configuration folder, with a trailing
    // separator; an empty path stays empty. S_OK.
    virtual HRESULT SetConfigurationFilePath(const char16_t* path) = 0;
    virtual HRESULT GetConfigurationFilePath(os::BSTR* pText) = 0;
    // An importer of the torrent at seedFile with its data in rootPath (both
    // required). E_FAIL when it cannot be made, the engine library missing included.
    virtual HRESULT CreateTaskImporter(const char16_t* seedFile, const char16_t* rootPath,
                                       IBtTaskImporter** ppImporter) = 0;
    virtual HRESULT SetScheduledSeedingPeriod(uint32_t seconds) = 0;
    virtual HRESULT GetScheduledSeedingPeriod(uint32_t* pSeconds) = 0;
    // S_OK with the 20-byte info hash in pId; S_FALSE when the engine refuses the link.
    virtual HRESULT ParseMagnetUrl(const char16_t* url, uint8_t* pId) = 0;
    // Stores the path with exactly one trailing separator: S_OK when that changed
    // the stored value, S_FALSE when it was equal.
    virtual HRESULT SetMagnetDownloadSavePath(const char16_t* path) = 0;
    virtual HRESULT GetMagnetDownloadSavePath(os::BSTR* pText) = 0;
    // A downloader of the torrent the magnet link names (url required). A
    // non-empty fileName names the torrent file and must be one path component
    // (E_INVALIDARG); without one the link must parse (else E_FAIL) and its info
    // hash names the file.
    virtual HRESULT CreateMagnetDownloader(const char16_t* url, const char16_t* fileName,
                                           IBtMagnetDownloader** ppDownloader) = 0;

protected:
    ~IBtDownloadHelper() = default;
};

}  // namespace ZkTorvane
