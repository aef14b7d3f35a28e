// CProxyInfo: the kernel's one proxy object, and its serialised form (the blob
// of one entry of a task's Proxy column). Interface thread; the last reference
// ends it. The password is wiped when the object goes.
//
// Blob (little-endian, strings UTF-8 without terminator): u32 type, u32 S,
// S bytes server, u16 port, u32 U, U bytes user, u32 P, P bytes password.
// Type 0 serialises to nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/KernelResults.h"
#include "foundation/links/ProxyInfoInterfaces.h"
#include "foundation/links/ProxyRecord.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CProxyInfo : public IProxyInfoSetting {
public:
    using Interfaces = os::InterfaceMap<IProxyInfoSetting, IProxyInfo>;

    // *ppProxy = a new object with one reference: a default one (type 0, port 0,
    // empty texts) for a null record, else the record's values.
    // kProxyTypeInvalid for a record type outside 0..3, E_FAIL when it cannot be
    // made; *ppProxy stays null then. Interface thread.
    [[nodiscard]] static HRESULT CreateFromProxyRecord(const CProxyRecord* record,
                                                       CProxyInfo** ppProxy);

    HRESULT GetProxyType(uint32_t* pType) override;
    HRESULT GetServer(os::BSTR* pText) override;
    HRESULT GetPort(uint16_t* pPort) override;
    HRESULT GetUser(os::BSTR* pText) override;
    HRESULT GetPassword(os::BSTR* pText) override;
    HRESULT SetProxyType(uint32_t type) override;
    HRESULT SetServer(const char16_t* text) override;
    HRESULT SetPort(uint16_t port) override;
    HRESULT SetUser(const char16_t* text) override;
    HRESULT SetPassword(const char16_t* text) override;

    // Copies the five values through other's getters; an other that fails a
    // getter leaves that value as it was. Interface thread.
    void CopyFrom(IProxyInfo* other);
    // True for the same object; for two type-0 proxies (null counts as type 0)
    // whatever else they hold; otherwise when type, port, server, user and
    // password are all equal. Interface thread.
    bool IsEqual(IProxyInfo* other);
    // The blob above (empty for type 0). Interface thread.
    std::vector<uint8_t> Serialize() const;
    // Reads a blob, storing each field as soon as it is read; the bytes used, or 0
    // when the data ends before a field (the fields read so far stay). The type is
    // taken as stored. Interface thread.
    size_t Deserialize(std::span<const uint8_t> bytes);

    uint32_t Type() const { return m_type; }
    uint16_t Port() const { return m_port; }
    const std::u16string& Server() const { return m_server; }
    const std::u16string& User() const { return m_user; }
    const std::u16string& Password() const { return m_password; }

protected:
    CProxyInfo() = default;
    virtual ~CProxyInfo();
    CProxyInfo(const CProxyInfo&) = delete;
    CProxyInfo& operator=(const CProxyInfo&) = delete;

private:
    HRESULT GetText(const std::u16string& field, os::BSTR* pText);
    HRESULT SetText(const char16_t* text, std::u16string* field);

    uint32_t m_type = kProxyTypeNone;
    uint16_t m_port = 0;
    std::u16string m_server;
    std::u16string m_user;
    std::u16string m_password;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
