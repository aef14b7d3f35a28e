// Extra download sources a script hands to a task's file operator (a VIP
// server, a VIP peer) and the accelerating servers the engine reports (VIP
// resources). Each "Setting" interface shares its info interface's table: one
// object answers both ids with the same slots. Text getters hand out a new
// string and answer E_INVALIDARG unless the out pointer is non-null and points
// to null; number getters answer E_INVALIDARG for a null out pointer.
// Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

// CVipServerInfo mask bits.
constexpr uint32_t kVipServerUrl = 0x1;
constexpr uint32_t kVipServerReferenceUrl = 0x2;
constexpr uint32_t kVipServerCookie = 0x4;
constexpr uint32_t kVipServerResourceType = 0x8;
constexpr uint32_t kVipServerExtensionValueA = 0x10;
constexpr uint32_t kVipServerExtensionText = 0x20;
constexpr uint32_t kVipServerExtensionValueB = 0x40;
constexpr uint32_t kVipServerExtensionValueC = 0x80;

struct IVipServerInfo : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("995251E2-74AC-47C8-92C4-32D5EEC0042E");
    // A field never set gives a null text.
    virtual HRESULT GetUrl(os::BSTR* pText) = 0;
    virtual HRESULT GetReferenceUrl(os::BSTR* pText) = 0;
    virtual HRESULT GetCookie(os::BSTR* pText) = 0;
    virtual HRESULT GetResourceType(uint32_t* pType) = 0;
    // E_INVALIDARG for a null text; otherwise stored and its mask bit set.
    virtual HRESULT SetUrl(const char16_t* text) = 0;
    virtual HRESULT SetReferenceUrl(const char16_t* text) = 0;
    // Also E_INVALIDARG, the cookie kept, for a text holding CR or LF.
    virtual HRESULT SetCookie(const char16_t* text) = 0;
    virtual HRESULT SetResourceType(uint32_t type) = 0;

protected:
    ~IVipServerInfo() = default;
};

struct IVipServerInfoSetting : IVipServerInfo {
    static constexpr os::IID kIid = os::MakeGuid("4616832D-A818-4359-8ED8-8CDAC2386332");

protected:
    ~IVipServerInfoSetting() = default;
};

struct IVipServerInfo2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("17B81337-82AA-4F78-9E1A-0B1B8155EBA2");
    virtual HRESULT GetMask(uint32_t* pMask) = 0;
    virtual HRESULT GetExtensionValueA(uint32_t* pValue) = 0;
    virtual HRESULT GetExtensionText(os::BSTR* pText) = 0;
    virtual HRESULT GetExtensionValueB(uint32_t* pValue) = 0;
    virtual HRESULT GetExtensionValueC(uint32_t* pValue) = 0;

protected:
    ~IVipServerInfo2() = default;
};

struct IVipServerInfo3 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("8E2A9CEE-7FCA-44E3-8F0C-51C8D16DBE10");
    // Replaces the mask. S_OK.
    virtual HRESULT SetMask(uint32_t mask) = 0;
    virtual HRESULT SetExtensionValueA(uint32_t value) = 0;
    // Null allowed (stored as none); sets the mask bit.
    virtual HRESULT SetExtensionText(const char16_t* text) = 0;
    virtual HRESULT SetExtensionValueB(uint32_t value) = 0;
    virtual HRESULT SetExtensionValueC(uint32_t value) = 0;

protected:
    ~IVipServerInfo3() = default;
};

struct IVipPeerInfo : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("42180294-1549-4D41-A794-58B6BCB94DAD");
    // Copies the 16-byte id; E_FAIL when none is held.
    virtual HRESULT GetPeerId(uint8_t* pId) = 0;
    virtual HRESULT GetIp(os::BSTR* pText) = 0;
    virtual HRESULT GetTcpPort(uint16_t* pPort) = 0;
    virtual HRESULT GetUdpPort(uint16_t* pPort) = 0;
    virtual HRESULT GetAbility(uint32_t* pValue) = 0;
    virtual HRESULT GetResourceOrigin(uint32_t* pValue) = 0;
    virtual HRESULT GetResourceType(uint32_t* pValue) = 0;
    virtual HRESULT GetResourceLevel(uint32_t* pValue) = 0;
    virtual HRESULT GetResourceProirity(uint32_t* pValue) = 0;
    // Stores exactly 16 bytes; E_INVALIDARG for null.
    virtual HRESULT SetPeerId(const uint8_t* id) = 0;
    // E_INVALIDARG for null.
    virtual HRESULT SetIp(const char16_t* text) = 0;
    virtual HRESULT SetTcpPort(uint16_t port) = 0;
    virtual HRESULT SetUdpPort(uint16_t port) = 0;
    virtual HRESULT SetAbility(uint32_t value) = 0;
    virtual HRESULT SetResourceOrigin(uint32_t value) = 0;
    virtual HRESULT SetResourceType(uint32_t value) = 0;
    virtual HRESULT SetResourceLevel(uint32_t value) = 0;
    virtual HRESULT SetResourceProirity(uint32_t value) = 0;

protected:
    ~IVipPeerInfo() = default;
};

struct IVipPeerInfoSetting : IVipPeerInfo {
    static constexpr os::IID kIid = os::MakeGuid("30BEDFFD-7A2B-4D07-BF9C-2E2D98202613");

protected:
    ~IVipPeerInfoSetting() = default;
};

struct IVipPeerInfo2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("16965B90-96F4-4C93-808D-3A7932A7BA25");
    // E_FAIL while it was never set.
    virtual HRESULT GetRemoteTaskId(uint64_t* pId) = 0;

protected:
    ~IVipPeerInfo2() = default;
};

struct IVipPeerInfoSetting3 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("5D3B1514-FA4C-4DE7-881C-E86F01899105");
    virtual HRESULT SetRemoteTaskId(uint64_t id) = 0;

protected:
    ~IVipPeerInfoSetting3() = default;
};

struct IVipPeerInfo4 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("1759A638-3CC6-497A-A75D-47FF504D11F9");
    // E_INVALIDARG for a null type pointer or a text pointer that is null or
    // points to non-null; E_FAIL while they were never set.
    virtual HRESULT GetUploadResourceTypeAndAuthentication(uint32_t* pType,
                                                           os::BSTR* pAuthentication) = 0;

protected:
    ~IVipPeerInfo4() = default;
};

struct IVipPeerInfoSetting4 : IVipPeerInfo4 {
    static constexpr os::IID kIid = os::MakeGuid("16BE3F1A-EE24-4A7A-90BA-A07DE4774088");
    // Stores both (a null text as empty).
    virtual HRESULT SetUploadResourceTypeAndAuthentication(uint32_t type,
                                                           const char16_t* authentication) = 0;

protected:
    ~IVipPeerInfoSetting4() = default;
};

struct IVipResourceInfo : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("E41206F4-7E0B-481E-A08D-0B5310FE1456");
    virtual HRESULT GetIp(os::BSTR* pText) = 0;
    virtual HRESULT GetPort(uint16_t* pPort) = 0;

protected:
    ~IVipResourceInfo() = default;
};

struct IVipResourceInfoList : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("F2CC11A0-568C-4670-A5D7-2D04BDECC163");
    virtual HRESULT GetCount(uint32_t* pCount) = 0;
    // The item with a reference; kIndexOutOfRange for an index at or beyond the count,
    // E_FAIL for an empty place.
    virtual HRESULT GetItem(uint32_t index, IVipResourceInfo** ppInfo) = 0;

protected:
    ~IVipResourceInfoList() = default;
};

}  // namespace ZkTorvane
