// The script-visible faces of the eD2k download helper and of an eD2k
// link's parse result. Interface thread.
#pragma once

#include <cstdint>

#include "family/emule/EmuleTaskImporterInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

// Common rules: out pointers are non-null, and where a text or an interface is
// handed out they point to null on entry, else E_INVALIDARG; a null required
// input is E_INVALIDARG. Every link is a private link or a plain one.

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

}  // namespace ZkTorvane
