// IProxyInfo / IProxyInfoSetting: one proxy description (type, server, port,
// user, password) as every proxy setting of the kernel hands it around. The
// setting interface extends the read-only one; one object answers both.
// Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct IProxyInfo : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("DFACED8A-CC60-47EA-9CC8-8DD1189D250E");

    // E_INVALIDARG for a null out pointer; the text getters also when *pText is
    // not null, and otherwise hand out a new copy (empty, never null, for "").
    virtual HRESULT GetProxyType(uint32_t* pType) = 0;
    virtual HRESULT GetServer(os::BSTR* pText) = 0;
    virtual HRESULT GetPort(uint16_t* pPort) = 0;
    virtual HRESULT GetUser(os::BSTR* pText) = 0;
    virtual HRESULT GetPassword(os::BSTR* pText) = 0;

protected:
    ~IProxyInfo() = default;
};

struct IProxyInfoSetting : IProxyInfo {
    static constexpr os::IID kIid = os::MakeGuid("8BAFFA5C-1875-4211-98CC-68C12B49794B");

    // Stored as given (0 none, 1 SOCKS, 2 HTTP, 3 FTP; others are refused only
    // when converted for the engine). S_OK.
    virtual HRESULT SetProxyType(uint32_t type) = 0;
    // E_INVALIDARG for a null text; otherwise a copy is stored.
    virtual HRESULT SetServer(const char16_t* text) = 0;
    virtual HRESULT SetPort(uint16_t port) = 0;
    virtual HRESULT SetUser(const char16_t* text) = 0;
    virtual HRESULT SetPassword(const char16_t* text) = 0;

protected:
    ~IProxyInfoSetting() = default;
};

}  // namespace ZkTorvane
