/*
 * Holds the description of one VIP server and turns it into the fixed-size record
 * te_vip_server_record. Setters store a value and switch on its bit in m_mask; CopyFrom instead
 * takes values and mask from another object. BuildRecord reads both: a text is written only if its
 * bit is on and a value is held, while numbers are written regardless. A cookie passes
 * IsSingleHeaderLine before it is kept, whichever way it arrives. The record receives the cookie
 * in plain form, and WipeVipServerRecord clears it after use.
 */
#include "task/vip/VipServerInfo.h"

#include <algorithm>
#include <cstring>

#include <openssl/crypto.h>

#include "platform/text/Bstr.h"
#include "task/record/RequestHeaderText.h"

namespace ZkTorvane {

namespace {

// A null text for a field never set, else a new copy.
HRESULT CopyOptionalOut(const std::optional<std::u16string>& field, os::BSTR* pText) {
    // A non-null *pText is refused, so a string the caller still owns is not overwritten and lost.
    if (!pText || *pText) return E_INVALIDARG;
    // Success with *pText left null means the field was never set, which lets callers tell it from
    // an empty text.
    if (!field) return S_OK;
    os::BSTR copy = os::SysAllocString(*field);
    if (!copy) return E_OUTOFMEMORY;
    *pText = copy;
    return S_OK;
}

// Copies up to capacity characters of text when bit is set; answers the count copied.
template <size_t N>
uint32_t PutText(uint32_t mask, uint32_t bit, const std::optional<std::u16string>& text,
                 te_char (&field)[N]) {
    // Longer text is cut at N and gets no terminator when it fills the field, so readers must go
    // by the returned length. With N = 4, "abcdef" stores "abcd" and answers 4.
    if (!(mask & bit) || !text) return 0;
    const size_t length = std::min(text->size(), N);
    std::copy_n(text->data(), length, field);
    return static_cast<uint32_t>(length);
}

}  // namespace

os::ComPtr<CVipServerInfo> CVipServerInfo::Create() {
    return os::ComObject<CVipServerInfo>::Create();
}

CVipServerInfo::~CVipServerInfo() {
    ZK_ASSERT_THREAD(m_thread);
    // Destroying the string would free its buffer with the cookie still readable in it.
    if (m_cookie) OPENSSL_cleanse(m_cookie->data(), m_cookie->size() * sizeof(char16_t));
}

HRESULT CVipServerInfo::GetText(const std::optional<std::u16string>& field, os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOptionalOut(field, pText);
}

HRESULT CVipServerInfo::GetNumber(uint32_t value, uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pValue) return E_INVALIDARG;
    *pValue = value;
    return S_OK;
}

HRESULT CVipServerInfo::SetText(const char16_t* text, uint32_t bit,
                                std::optional<std::u16string>* field) {
    ZK_ASSERT_THREAD(m_thread);
    // Refused before anything changes, so the old text and its mask bit both stay.
    if (!text) return E_INVALIDARG;
    *field = text;
    m_mask |= bit;
    return S_OK;
}

HRESULT CVipServerInfo::SetNumber(uint32_t value, uint32_t bit, uint32_t* field) {
    ZK_ASSERT_THREAD(m_thread);
    *field = value;
    m_mask |= bit;
    return S_OK;
}

HRESULT CVipServerInfo::GetUrl(os::BSTR* pText) { return GetText(m_url, pText); }
HRESULT CVipServerInfo::GetReferenceUrl(os::BSTR* pText) { return GetText(m_referenceUrl, pText); }
HRESULT CVipServerInfo::GetCookie(os::BSTR* pText) { return GetText(m_cookie, pText); }
HRESULT CVipServerInfo::GetExtensionText(os::BSTR* pText) {
    return GetText(m_extensionText, pText);
}
HRESULT CVipServerInfo::GetResourceType(uint32_t* pType) {
    return GetNumber(m_resourceType, pType);
}
HRESULT CVipServerInfo::GetMask(uint32_t* pMask) { return GetNumber(m_mask, pMask); }
HRESULT CVipServerInfo::GetExtensionValueA(uint32_t* pValue) {
    return GetNumber(m_extensionValueA, pValue);
}
HRESULT CVipServerInfo::GetExtensionValueB(uint32_t* pValue) {
    return GetNumber(m_extensionValueB, pValue);
}
HRESULT CVipServerInfo::GetExtensionValueC(uint32_t* pValue) {
    return GetNumber(m_extensionValueC, pValue);
}

HRESULT CVipServerInfo::SetUrl(const char16_t* text) {
    return SetText(text, kVipServerUrl, &m_url);
}
HRESULT CVipServerInfo::SetReferenceUrl(const char16_t* text) {
    return SetText(text, kVipServerReferenceUrl, &m_referenceUrl);
}
HRESULT CVipServerInfo::SetCookie(const char16_t* text) {
    // The cookie becomes a header line of the engine's requests.
    if (!IsSingleHeaderLine(text)) return E_INVALIDARG;
    // Runs after the header check, so a refused cookie leaves the held one whole. The test of text
    // does the same for null, which SetText turns down. The wipe must precede SetText, whose
    // assignment may release the old buffer.
    if (text && m_cookie) OPENSSL_cleanse(m_cookie->data(), m_cookie->size() * sizeof(char16_t));
    return SetText(text, kVipServerCookie, &m_cookie);
}
HRESULT CVipServerInfo::SetResourceType(uint32_t type) {
    return SetNumber(type, kVipServerResourceType, &m_resourceType);
}
HRESULT CVipServerInfo::SetExtensionValueA(uint32_t value) {
    return SetNumber(value, kVipServerExtensionValueA, &m_extensionValueA);
}
HRESULT CVipServerInfo::SetExtensionValueB(uint32_t value) {
    return SetNumber(value, kVipServerExtensionValueB, &m_extensionValueB);
}
HRESULT CVipServerInfo::SetExtensionValueC(uint32_t value) {
    return SetNumber(value, kVipServerExtensionValueC, &m_extensionValueC);
}

HRESULT CVipServerInfo::SetExtensionText(const char16_t* text) {
    ZK_ASSERT_THREAD(m_thread);
    // Unlike the other texts, null is accepted here: it empties the field but still switches its
    // bit on, and BuildRecord then writes a length of 0.
    m_extensionText = text ? std::optional<std::u16string>(text) : std::nullopt;
    m_mask |= kVipServerExtensionText;
    return S_OK;
}

HRESULT CVipServerInfo::SetMask(uint32_t mask) {
    ZK_ASSERT_THREAD(m_thread);
    // Replaces the whole mask and leaves the values alone. After SetUrl and SetMask(0), GetUrl
    // still answers the address, but BuildRecord writes a url_length of 0 until the bit is on
    // again.
    m_mask = mask;
    return S_OK;
}

void CVipServerInfo::CopyFrom(IVipServerInfo* source) {
    ZK_ASSERT_THREAD(m_thread);
    // Takes one text: a failed getter leaves the field as it was, while success with a null text
    // resets it to unset.
    auto take = [](HRESULT (IVipServerInfo::*getter)(os::BSTR*), IVipServerInfo* from,
                   std::optional<std::u16string>* field) {
        os::BSTR text = nullptr;
        if (FAILED((from->*getter)(&text))) return;
        *field = text ? std::optional<std::u16string>(os::BstrToString(text)) : std::nullopt;
        os::SysFreeString(text);
    };
    take(&IVipServerInfo::GetUrl, source, &m_url);
    take(&IVipServerInfo::GetReferenceUrl, source, &m_referenceUrl);
    take(&IVipServerInfo::GetCookie, source, &m_cookie);
    // A source of another kind was never checked: its cookie must not split a header.
    if (m_cookie && !IsSingleHeaderLine(*m_cookie)) {
        // Overwritten first, since reset() alone frees the characters without clearing them. The
        // mask may still carry the cookie bit afterwards; PutText then finds no value and writes
        // length 0.
        OPENSSL_cleanse(m_cookie->data(), m_cookie->size() * sizeof(char16_t));
        m_cookie.reset();
    }
    if (FAILED(source->GetResourceType(&m_resourceType))) m_resourceType = 0;
    os::ComPtr<IVipServerInfo2> extended;
    // A source without the extended interface has no mask to ask for, so the bits of the four
    // basic fields are assumed and the extension bits stay off.
    if (FAILED(source->QueryInterface(IVipServerInfo2::kIid, extended.PutVoid()))) {
        m_mask = kVipServerUrl | kVipServerReferenceUrl | kVipServerCookie | kVipServerResourceType;
        return;
    }
    // The source's mask is taken as it is, not rebuilt from the values copied, so bits its owner
    // switched off through SetMask stay off here too.
    if (FAILED(extended->GetMask(&m_mask))) m_mask = 0;
    if (FAILED(extended->GetExtensionValueA(&m_extensionValueA))) m_extensionValueA = 0;
    if (FAILED(extended->GetExtensionValueB(&m_extensionValueB))) m_extensionValueB = 0;
    if (FAILED(extended->GetExtensionValueC(&m_extensionValueC))) m_extensionValueC = 0;
    os::BSTR text = nullptr;
    if (SUCCEEDED(extended->GetExtensionText(&text))) {
        m_extensionText =
            text ? std::optional<std::u16string>(os::BstrToString(text)) : std::nullopt;
        os::SysFreeString(text);
    }
}

bool CVipServerInfo::IsSameUrl(const CVipServerInfo& other) const {
    ZK_ASSERT_THREAD(m_thread);
    // An address never set equals an empty one. The comparison is exact, so a difference in letter
    // case makes two addresses differ.
    return m_url.value_or(u"") == other.m_url.value_or(u"");
}

void CVipServerInfo::BuildRecord(te_vip_server_record* pRecord) const {
    ZK_ASSERT_THREAD(m_thread);
    // Zeroing first gives every text field a zero tail and leaves nothing of the record's former
    // content, as PutText writes just the characters it copies.
    std::memset(pRecord, 0, sizeof(*pRecord));
    pRecord->size = sizeof(te_vip_server_record);
    pRecord->mask = m_mask;
    pRecord->url_length = PutText(m_mask, kVipServerUrl, m_url, pRecord->url);
    pRecord->reference_url_length =
        PutText(m_mask, kVipServerReferenceUrl, m_referenceUrl, pRecord->reference_url);
    pRecord->cookie_length = PutText(m_mask, kVipServerCookie, m_cookie, pRecord->cookie);
    pRecord->resource_type = m_resourceType;
    pRecord->extension_value_a = m_extensionValueA;
    pRecord->extension_text_length =
        PutText(m_mask, kVipServerExtensionText, m_extensionText, pRecord->extension_text);
    // Only the low 8 bits fit the record: 255 stays 255, while 300 becomes 44.
    pRecord->extension_value_b = static_cast<uint8_t>(m_extensionValueB);
    pRecord->extension_value_c = static_cast<uint8_t>(m_extensionValueC);
}

// Covers the whole record, size and mask included, so it has to be built again before another use.
void WipeVipServerRecord(te_vip_server_record* record) { OPENSSL_cleanse(record, sizeof(*record)); }

}  // namespace ZkTorvane
