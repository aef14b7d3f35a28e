// CVipServerInfo: a VIP server source (URL, reference URL, cookie, resource
// type, four extension values) a script fills and the file operator copies and
// turns into the engine's 6690-byte server record. Interface thread; the last
// reference ends it. The cookie is wiped when the object goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/sync/ThreadChecker.h"
#include "task/model/VipInfoInterfaces.h"
#include "transfer_engine.h"

namespace ZkTorvane {

class CVipServerInfo : public IVipServerInfoSetting,
                       public IVipServerInfo2,
                       public IVipServerInfo3 {
public:
    using Interfaces =
        os::InterfaceMap<IVipServerInfoSetting, os::Via<IVipServerInfo, IVipServerInfoSetting>,
                         IVipServerInfo2, IVipServerInfo3>;

    // Null when it cannot be made. Interface thread.
    static os::ComPtr<CVipServerInfo> Create();

    HRESULT GetUrl(os::BSTR* pText) override;
    HRESULT GetReferenceUrl(os::BSTR* pText) override;
    HRESULT GetCookie(os::BSTR* pText) override;
    HRESULT GetResourceType(uint32_t* pType) override;
    HRESULT SetUrl(const char16_t* text) override;
    HRESULT SetReferenceUrl(const char16_t* text) override;
    HRESULT SetCookie(const char16_t* text) override;
    HRESULT SetResourceType(uint32_t type) override;
    HRESULT GetMask(uint32_t* pMask) override;
    HRESULT GetExtensionValueA(uint32_t* pValue) override;
    HRESULT GetExtensionText(os::BSTR* pText) override;
    HRESULT GetExtensionValueB(uint32_t* pValue) override;
    HRESULT GetExtensionValueC(uint32_t* pValue) override;
    HRESULT SetMask(uint32_t mask) override;
    HRESULT SetExtensionValueA(uint32_t value) override;
    HRESULT SetExtensionText(const char16_t* text) override;
    HRESULT SetExtensionValueB(uint32_t value) override;
    HRESULT SetExtensionValueC(uint32_t value) override;

    // Takes url, reference url, cookie and resource type from source, and the
    // mask and extension fields when it answers IVipServerInfo2 (else the mask
    // becomes 15). Interface thread.
    void CopyFrom(IVipServerInfo* source);
    // The urls are equal, a missing one counting as empty. Interface thread.
    bool IsSameUrl(const CVipServerInfo& other) const;
    // Fills *pRecord (zeroed here first): each text whose mask bit is set is cut
    // to its field and its length is the length copied; a bit without a text
    // gives an empty text. The caller wipes the record after use (it holds the
    // cookie). Interface thread.
    void BuildRecord(te_vip_server_record* pRecord) const;

protected:
    CVipServerInfo() = default;
    virtual ~CVipServerInfo();
    CVipServerInfo(const CVipServerInfo&) = delete;
    CVipServerInfo& operator=(const CVipServerInfo&) = delete;

    // What the resources built on the info hand to the engine. Interface thread.
    const std::optional<std::u16string>& UrlText() const { return m_url; }
    const std::optional<std::u16string>& ReferenceUrlText() const { return m_referenceUrl; }
    const std::optional<std::u16string>& CookieText() const { return m_cookie; }
    uint32_t StoredResourceType() const { return m_resourceType; }

private:
    HRESULT GetText(const std::optional<std::u16string>& field, os::BSTR* pText);
    HRESULT GetNumber(uint32_t value, uint32_t* pValue);
    HRESULT SetText(const char16_t* text, uint32_t bit, std::optional<std::u16string>* field);
    HRESULT SetNumber(uint32_t value, uint32_t bit, uint32_t* field);

    uint32_t m_mask = 0;
    std::optional<std::u16string> m_url;
    std::optional<std::u16string> m_referenceUrl;
    std::optional<std::u16string> m_cookie;
    std::optional<std::u16string> m_extensionText;
    uint32_t m_resourceType = 0;
    uint32_t m_extensionValueA = 0;
    uint32_t m_extensionValueB = 0;
    uint32_t m_extensionValueC = 0;
    os::ThreadChecker m_thread;  // the interface thread
};

// Zeroes a server record so that its cookie does not stay in memory. Any thread.
void WipeVipServerRecord(te_vip_server_record* record);

}  // namespace ZkTorvane
