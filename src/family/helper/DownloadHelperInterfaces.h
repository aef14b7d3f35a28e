// The script-visible faces of the three family download helpers and of an eD2k
// link's parse result. Interface thread.
#pragma once

#include <cstdint>

#include "family/bt/BtMagnetDownloaderInterfaces.h"
#include "family/bt/BtSeedFileInterfaces.h"
#include "family/bt/BtTaskImporterInterfaces.h"
#include "family/emule/EmuleTaskImporterInterfaces.h"
#include "family/p2sp/P2spTaskImporterInterfaces.h"
#include "family/url/UrlInfoInterfaces.h"
#include "platform/Bstr.h"
#include "platform/Com.h"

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

struct IEd2kUrlInfo : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("A665831E-25C9-424D-B949-EE039EEC7241");
    virtual HRESULT GetFileName(os::BSTR* pText) = 0;
    virtual HRESULT GetFileSize(uint64_t* pSize) = 0;
    // Copies the 16-byte eD2k file hash.
    virtual HRESULT GetFileHash(uint8_t* pHash) = 0;

protected:
    ~IEd2kUrlInfo() = default;
};

struct IEmuleDownloadHelper : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("AF5DCBBB-8106-4761-BE34-62BCB07FEA58");
    // E_FAIL when the engine refuses the link.
    virtual HRESULT ParseEd2kUrl(const char16_t* url, IEd2kUrlInfo** ppInfo) = 0;
    // server is the caller's buffer of capacity characters (its length on entry);
    // the engine writes the address there. S_OK, else E_FAIL.
    virtual HRESULT ParseEd2kServerUrl(const char16_t* url, os::BSTR* pServer, uint16_t* pPort) = 0;
    // Stores the path with exactly one trailing separator. S_OK.
    virtual HRESULT SetConfigurationFilePath(const char16_t* path) = 0;
    virtual HRESULT GetConfigurationFilePath(os::BSTR* pText) = 0;
    // Hands the engine the client-credit file at path (required); the callback's
    // IImportUserCreditCallback hears the end (S_OK imported, E_FAIL refused, a
    // time-out). S_OK while it runs; the submission's failure (no callback).
    virtual HRESULT ImportUserCreditAsync(const char16_t* path, os::IUnknown* callback,
                                          uint32_t cookie) = 0;
    // The option setters: the engine takes the value first; E_FAIL when it refuses
    // (nothing stored, no event), else S_OK with the value stored, the kernel's
    // property event fired and the option kept for the replay after a restart.
    virtual HRESULT SetCryptMode(uint32_t mode) = 0;
    virtual HRESULT GetCryptMode(uint32_t* pMode) = 0;
    virtual HRESULT EnableCompression(uint32_t enable) = 0;
    // S_OK when on, else S_FALSE (and likewise for the other switches).
    virtual HRESULT IsCompressionEnabled() = 0;
    virtual HRESULT SetSecureIdentFlags(uint32_t flags) = 0;
    virtual HRESULT GetSecureIdentFlags(uint32_t* pFlags) = 0;
    virtual HRESULT EnableKad(uint32_t enable) = 0;
    virtual HRESULT IsKadEnabled() = 0;
    virtual HRESULT EnableEd2kServer(uint32_t enable) = 0;
    virtual HRESULT IsEd2kServerEnabled() = 0;
    virtual HRESULT EnableAich(uint32_t enable) = 0;
    virtual HRESULT IsAichEnabled() = 0;
    virtual HRESULT SetKadPort(uint16_t port) = 0;
    virtual HRESULT GetKadPort(uint16_t* pPort) = 0;
    // E_INVALIDARG for null.
    virtual HRESULT SetNickName(const char16_t* name) = 0;
    // A copy of the nick name; null when it was never set.
    virtual HRESULT GetNickName(os::BSTR* pText) = 0;
    virtual HRESULT ConnectServer() = 0;
    // An importer of the temporary file at path (required) towards destination
    // (null: empty).
    virtual HRESULT CreateTaskImporter(const char16_t* path, const char16_t* destination,
                                       IEmuleTaskImporter** ppImporter) = 0;

protected:
    ~IEmuleDownloadHelper() = default;
};

struct IUrlParser : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("24F8E1B6-3DAC-4C95-8926-A20FBD59500A");
    // E_FAIL when the engine does not parse the URL.
    virtual HRESULT ParseUrl(const char16_t* url, uint32_t codePage, IUrlInfo** ppInfo) = 0;
    // The file name the engine reads from the URL's path (empty when it finds
    // none), at most 1024 characters; E_FAIL when the engine fails.
    virtual HRESULT ParseFileNameFromUrlPathEx(const char16_t* url, uint32_t codePage,
                                               os::BSTR* pText) = 0;

protected:
    ~IUrlParser() = default;
};

struct IP2spDownloadHelper : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("22F000F6-835D-400A-8934-DE108F933ECD");
    // An empty URL information object.
    virtual HRESULT CreateUrlInfoSetting(IUrlInfo** ppInfo) = 0;
    // IUrlParser::ParseUrl without a code page.
    virtual HRESULT ParseUrl(const char16_t* url, IUrlInfo** ppInfo) = 0;
    // The URL text of the information: S_OK, the record's failure, E_FAIL when the
    // engine cannot write it, E_OUTOFMEMORY.
    virtual HRESULT MakeUrl(IUrlInfo* info, os::BSTR* pText) = 0;
    // S_OK when the engine supports the text's scheme, S_FALSE when not, E_PENDING
    // when the engine answers later, else E_FAIL.
    virtual HRESULT IsSchemaSupported(const char16_t* text) = 0;
    // IUrlParser::ParseFileNameFromUrlPathEx without a code page.
    virtual HRESULT ParseFileNameFromUrlPath(const char16_t* url, os::BSTR* pText) = 0;
    // An importer of the data file path names: "<name>.vd" and "<name>.vd.cfg"
    // stand for "<name>" (P2spImportDataFilePath); path required.
    virtual HRESULT CreateTaskImporter(const char16_t* path, IP2spTaskImporter** ppImporter) = 0;

protected:
    ~IP2spDownloadHelper() = default;
};

}  // namespace ZkTorvane
