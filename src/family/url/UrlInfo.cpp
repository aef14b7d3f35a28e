/*
 * Holds the parts of a URL as a COM value object and converts them to and from the engine's
 * fixed-size record. CreateFromRecord cuts each text to its field, while UrlInfoToRecord refuses a
 * text that is too long. The way back goes through the IUrlInfo interface alone, so it works for
 * other implementations too. Accessors assert the interface thread.
 */
#include "family/url/UrlInfo.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/text/BstrOut.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

constexpr uint32_t kShortField = 256;  // characters of schema, user, password, host
constexpr uint32_t kPathField = 1024;

// The smaller of the two lengths bounds the read, so a record that claims 5000 path characters
// yields 1024. No terminator is looked for.
std::u16string ReadField(const te_char* field, uint32_t length, uint32_t capacity) {
    return std::u16string(field, std::min(length, capacity));
}

using TextGetter = HRESULT (IUrlInfo::*)(os::BSTR*);

// One text of the record, by byte offsets: the record is packed, so its fields are
// written through memcpy rather than through pointers to them.
struct TextField {
    TextGetter get;
    size_t lengthOffset;
    size_t textOffset;
    // In characters, not bytes.
    uint32_t capacity;
    // Has to be a failure code, because UrlInfoToRecord stops on FAILED.
    HRESULT tooLong;
};

// clang-format off
// In the order they are written.
constexpr TextField kTextFields[] = {
    {&IUrlInfo::GetPath,     offsetof(te_url_record, path_length),     offsetof(te_url_record, path),     kPathField,  kUrlPathTooLong},
    {&IUrlInfo::GetHostName, offsetof(te_url_record, host_length),     offsetof(te_url_record, host),     kShortField, kUrlHostTooLong},
    {&IUrlInfo::GetPassword, offsetof(te_url_record, password_length), offsetof(te_url_record, password), kShortField, kUrlPasswordTooLong},
    {&IUrlInfo::GetSchema,   offsetof(te_url_record, schema_length),   offsetof(te_url_record, schema),   kShortField, kUrlSchemaTooLong},
    {&IUrlInfo::GetUser,     offsetof(te_url_record, user_length),     offsetof(te_url_record, user),     kShortField, kUrlUserTooLong},
};
// clang-format on

// Copies one text of the info into its field (already zero); tooLong when it does not fit.
HRESULT WriteField(IUrlInfo* info, const TextField& field, te_url_record* record) {
    os::BSTR text = nullptr;
    const HRESULT hr = (info->*field.get)(&text);
    if (FAILED(hr)) return hr;
    const uint32_t length = os::SysStringLen(text);
    // A text may fill its field completely, without a terminator: 256 host characters fit, 257 do
    // not. A text that is too long leaves both the field and its length at zero.
    if (length <= field.capacity) {
        auto* bytes = reinterpret_cast<uint8_t*>(record);
        if (length) std::memcpy(bytes + field.textOffset, text, length * sizeof(te_char));
        // Copies four bytes, so the record's length fields must be 32 bits wide.
        std::memcpy(bytes + field.lengthOffset, &length, sizeof(length));
    }
    os::SysFreeString(text);
    return length <= field.capacity ? S_OK : field.tooLong;
}

}  // namespace

HRESULT CUrlInfo::CreateFromRecord(const te_url_record* record, IUrlInfo** ppInfo) {
    // A pointer that is already set is refused, since overwriting it would lose the reference it
    // holds.
    if (!ppInfo || *ppInfo) return E_INVALIDARG;
    os::ComPtr<CUrlInfo> info = os::ComObject<CUrlInfo>::Create();
    if (!info) return E_FAIL;
    // Without a record the members keep their defaults: empty texts, port 0 and kNoCodePage.
    if (record) {
        info->m_path = ReadField(record->path, record->path_length, kPathField);
        info->m_hostName = ReadField(record->host, record->host_length, kShortField);
        info->m_password = ReadField(record->password, record->password_length, kShortField);
        info->m_schema = ReadField(record->schema, record->schema_length, kShortField);
        info->m_user = ReadField(record->user, record->user_length, kShortField);
        info->m_port = static_cast<uint16_t>(record->port);
        info->m_codePage = record->code_page;
    }
    *ppInfo = static_cast<IUrlInfo*>(info.Detach());
    return S_OK;
}

HRESULT CUrlInfo::GetText(const std::u16string& text, os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(text, pText);
}

// A null text is refused and the old value stays. Length is not checked here: a host of 300
// characters is accepted and fails only in UrlInfoToRecord, with kUrlHostTooLong.
HRESULT CUrlInfo::SetText(std::u16string* field, const char16_t* text) {
    ZK_ASSERT_THREAD(m_thread);
    if (!text) return E_INVALIDARG;
    *field = os::TextView(text);
    return S_OK;
}

// The text accessors only pick the member; the thread check sits in GetText and SetText.
HRESULT CUrlInfo::GetSchema(os::BSTR* pText) { return GetText(m_schema, pText); }
HRESULT CUrlInfo::GetUser(os::BSTR* pText) { return GetText(m_user, pText); }
HRESULT CUrlInfo::GetPassword(os::BSTR* pText) { return GetText(m_password, pText); }
HRESULT CUrlInfo::GetHostName(os::BSTR* pText) { return GetText(m_hostName, pText); }
HRESULT CUrlInfo::GetPath(os::BSTR* pText) { return GetText(m_path, pText); }
HRESULT CUrlInfo::SetSchema(const char16_t* text) { return SetText(&m_schema, text); }
HRESULT CUrlInfo::SetUser(const char16_t* text) { return SetText(&m_user, text); }
HRESULT CUrlInfo::SetPassword(const char16_t* text) { return SetText(&m_password, text); }
HRESULT CUrlInfo::SetHostName(const char16_t* text) { return SetText(&m_hostName, text); }
HRESULT CUrlInfo::SetPath(const char16_t* text) { return SetText(&m_path, text); }

HRESULT CUrlInfo::GetPort(uint16_t* pPort) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pPort) return E_INVALIDARG;
    *pPort = m_port;
    return S_OK;
}

HRESULT CUrlInfo::SetPort(uint16_t port) {
    ZK_ASSERT_THREAD(m_thread);
    m_port = port;
    return S_OK;
}

HRESULT CUrlInfo::GetCodePage(uint32_t* pCodePage) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCodePage) return E_INVALIDARG;
    *pCodePage = m_codePage;
    return S_OK;
}

HRESULT CUrlInfo::SetCodePage(uint32_t codePage) {
    ZK_ASSERT_THREAD(m_thread);
    m_codePage = codePage;
    return S_OK;
}

HRESULT UrlInfoToRecord(IUrlInfo* info, te_url_record* record) {
    if (!info || !record) return E_INVALIDARG;
    // WriteField copies just the characters present, so the zeros behind each text come from here.
    std::memset(record, 0, sizeof(*record));
    // The table's order decides the answer when several texts are too long: path and user together
    // give kUrlPathTooLong.
    for (const TextField& field : kTextFields) {
        const HRESULT hr = WriteField(info, field, record);
        if (FAILED(hr)) return hr;
    }

    uint16_t port = 0;
    HRESULT hr = info->GetPort(&port);
    if (FAILED(hr)) return hr;
    record->port = port;
    // Stays in place for an info that does not offer IUrlInfo2, which is no error.
    uint32_t codePage = kNoCodePage;
    os::ComPtr<IUrlInfo2> info2;
    if (SUCCEEDED(os::ComPtr<IUrlInfo>(info).As(&info2)) && info2) {
        hr = info2->GetCodePage(&codePage);
        // The texts and the port are already written at this point, and code_page is still zero
        // rather than kNoCodePage.
        if (FAILED(hr)) return hr;
    }
    record->code_page = codePage;
    return S_OK;
}

}  // namespace ZkTorvane
