// The script-visible value object of a parsed URL. IUrlInfo and IUrlInfoSetting
// share one table, as do IUrlInfo2 and IUrlInfoSetting2: the setting faces only
// give the same operations another id. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct IUrlInfo : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("E4D3053A-8C8A-4679-BC56-99C68C82CB79");
    // Text getters: a new string in *pText. E_INVALIDARG (nothing written) unless
    // pText is non-null and points to null; E_OUTOFMEMORY when it cannot be made.
    virtual HRESULT GetSchema(os::BSTR* pText) = 0;
    virtual HRESULT GetUser(os::BSTR* pText) = 0;
    virtual HRESULT GetPassword(os::BSTR* pText) = 0;
    virtual HRESULT GetHostName(os::BSTR* pText) = 0;
    // E_INVALIDARG for a null out pointer.
    virtual HRESULT GetPort(uint16_t* pPort) = 0;
    virtual HRESULT GetPath(os::BSTR* pText) = 0;
    // Text setters store a copy; E_INVALIDARG for a null text.
    virtual HRESULT SetSchema(const char16_t* text) = 0;
    virtual HRESULT SetUser(const char16_t* text) = 0;
    virtual HRESULT SetPassword(const char16_t* text) = 0;
    virtual HRESULT SetHostName(const char16_t* text) = 0;
    virtual HRESULT SetPort(uint16_t port) = 0;
    virtual HRESULT SetPath(const char16_t* text) = 0;

protected:
    ~IUrlInfo() = default;
};

struct IUrlInfoSetting : IUrlInfo {
    static constexpr os::IID kIid = os::MakeGuid("89D5AA54-8CE8-4BA7-9C43-3F2CAA028A4D");

protected:
    ~IUrlInfoSetting() = default;
};

struct IUrlInfo2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("E67130AF-42F1-49C7-B65A-DEC4D87D3C51");
    // The code page the URL's text came in; 0xFFFFFFFF for none. E_INVALIDARG for null.
    virtual HRESULT GetCodePage(uint32_t* pCodePage) = 0;
    virtual HRESULT SetCodePage(uint32_t codePage) = 0;

protected:
    ~IUrlInfo2() = default;
};

struct IUrlInfoSetting2 : IUrlInfo2 {
    static constexpr os::IID kIid = os::MakeGuid("3EC84367-C530-4ECE-B21E-CD90A31C3608");

protected:
    ~IUrlInfoSetting2() = default;
};

}  // namespace ZkTorvane
