/*
 * Holds one proxy's settings behind getters and setters and turns them into a byte blob and back.
 * Copying and comparing read the other side through IProxyInfo, where each getter can fail on its
 * own. Serialize and Deserialize must keep the same field order: type, server, port, user,
 * password. Wipe and OPENSSL_cleanse overwrite password text before a buffer is released or
 * reused, so their place among the steps matters.
 */
#include "foundation/links/ProxyInfo.h"

#include <openssl/crypto.h>

#include "platform/text/BstrOut.h"
#include "platform/text/Text.h"

namespace ZkTorvane {

namespace {

void PutUInt32(uint32_t value, std::vector<uint8_t>* out) {
    // Low byte first: 0x1234 is written as 34 12 00 00.
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(const std::u16string& text, std::vector<uint8_t>* out) {
    std::string utf8 = os::ToUtf8(text);
    // The length counts UTF-8 bytes, not UTF-16 units.
    PutUInt32(static_cast<uint32_t>(utf8.size()), out);
    out->insert(out->end(), utf8.begin(), utf8.end());
    // The text may be a password, and a plain memset just before destruction could be optimised
    // away.
    OPENSSL_cleanse(utf8.data(), utf8.size());
}

// A bounded reader: each Read answers false, and reads nothing, past the end.
class CBlobReader {
public:
    explicit CBlobReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    bool ReadUInt(size_t width, uint32_t* pValue) {
        // m_used stays within the size, so the subtraction cannot wrap.
        if (m_bytes.size() - m_used < width) return false;
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i) value |= uint32_t{m_bytes[m_used + i]} << (8 * i);
        m_used += width;
        *pValue = value;
        return true;
    }
    bool ReadText(std::u16string* pText) {
        uint32_t length = 0;
        // The length is compared with the bytes left, not added to m_used, so a value such as
        // 0xFFFFFFFF cannot overflow a sum.
        if (!ReadUInt(4, &length) || m_bytes.size() - m_used < length) return false;
        const char* begin = reinterpret_cast<const char*>(m_bytes.data() + m_used);
        *pText = os::FromUtf8(std::string_view(begin, length));
        m_used += length;
        return true;
    }
    size_t Used() const { return m_used; }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_used = 0;
};

void Wipe(std::u16string* text) {
    // Must come before clear, which sets the size to 0 and would leave nothing to overwrite.
    OPENSSL_cleanse(text->data(), text->size() * sizeof(char16_t));
    text->clear();
}

}  // namespace

// A null record gives a proxy with the default field values. On success the caller receives the
// reference; on failure *ppProxy is not written.
HRESULT CProxyInfo::CreateFromProxyRecord(const CProxyRecord* record, CProxyInfo** ppProxy) {
    if (record && record->type > kProxyTypeFtp) return kProxyTypeInvalid;
    os::ComPtr<CProxyInfo> proxy = os::ComObject<CProxyInfo>::Create();
    if (!proxy) return E_FAIL;
    if (record) {
        proxy->m_type = record->type;
        proxy->m_port = record->port;
        proxy->m_server = record->server;
        proxy->m_user = record->user;
        proxy->m_password = record->password;
    }
    *ppProxy = proxy.Detach();
    return S_OK;
}

CProxyInfo::~CProxyInfo() {
    ZK_ASSERT_THREAD(m_thread);
    Wipe(&m_password);
}

HRESULT CProxyInfo::GetProxyType(uint32_t* pType) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pType) return E_INVALIDARG;
    *pType = m_type;
    return S_OK;
}

HRESULT CProxyInfo::GetText(const std::u16string& field, os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(field, pText);
}

HRESULT CProxyInfo::GetServer(os::BSTR* pText) { return GetText(m_server, pText); }
HRESULT CProxyInfo::GetUser(os::BSTR* pText) { return GetText(m_user, pText); }
HRESULT CProxyInfo::GetPassword(os::BSTR* pText) { return GetText(m_password, pText); }

HRESULT CProxyInfo::GetPort(uint16_t* pPort) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pPort) return E_INVALIDARG;
    *pPort = m_port;
    return S_OK;
}

HRESULT CProxyInfo::SetProxyType(uint32_t type) {
    ZK_ASSERT_THREAD(m_thread);
    m_type = type;
    return S_OK;
}

HRESULT CProxyInfo::SetPort(uint16_t port) {
    ZK_ASSERT_THREAD(m_thread);
    m_port = port;
    return S_OK;
}

HRESULT CProxyInfo::SetText(const char16_t* text, std::u16string* field) {
    ZK_ASSERT_THREAD(m_thread);
    if (!text) return E_INVALIDARG;
    *field = text;
    return S_OK;
}

HRESULT CProxyInfo::SetServer(const char16_t* text) { return SetText(text, &m_server); }
HRESULT CProxyInfo::SetUser(const char16_t* text) { return SetText(text, &m_user); }

HRESULT CProxyInfo::SetPassword(const char16_t* text) {
    // Tested before the wipe, so a refused null keeps the old password.
    if (!text) return E_INVALIDARG;
    // Without this, assigning a shorter text could leave the tail of the old password in the
    // buffer.
    Wipe(&m_password);
    return SetText(text, &m_password);
}

namespace {

// other's text through its getter; false when the getter fails.
bool ReadText(IProxyInfo* other, HRESULT (IProxyInfo::*getter)(os::BSTR*), std::u16string* out) {
    os::BSTR text = nullptr;
    // *out is untouched on failure; CopyFrom relies on this to keep the old server or user.
    if (FAILED((other->*getter)(&text))) return false;
    // Copied in place: a temporary string would leave a password behind unwiped.
    out->assign(text ? text : u"", os::SysStringLen(text));
    // Wiped before the free, while the length can still be read.
    if (text) OPENSSL_cleanse(text, os::SysStringLen(text) * sizeof(char16_t));
    os::SysFreeString(text);
    return true;
}

}  // namespace

void CProxyInfo::CopyFrom(IProxyInfo* other) {
    ZK_ASSERT_THREAD(m_thread);
    if (!other || other == static_cast<IProxyInfo*>(this)) return;
    // Read into a local first: a failing getter keeps the old password, and after a successful one
    // the old text is wiped before the assignment.
    std::u16string password;
    if (ReadText(other, &IProxyInfo::GetPassword, &password)) {
        Wipe(&m_password);
        m_password = password;
    }
    Wipe(&password);
    ReadText(other, &IProxyInfo::GetServer, &m_server);
    ReadText(other, &IProxyInfo::GetUser, &m_user);
    uint32_t type = 0;
    if (SUCCEEDED(other->GetProxyType(&type))) m_type = type;
    uint16_t port = 0;
    if (SUCCEEDED(other->GetPort(&port))) m_port = port;
}

bool CProxyInfo::IsEqual(IProxyInfo* other) {
    ZK_ASSERT_THREAD(m_thread);
    if (other == static_cast<IProxyInfo*>(this)) return true;
    // A null other keeps type 0 and so equals a proxy of type none, whatever server or port that
    // one still holds.
    uint32_t otherType = 0;
    if (other && FAILED(other->GetProxyType(&otherType))) return false;
    if (m_type == kProxyTypeNone && otherType == kProxyTypeNone) return true;
    if (!other) return false;
    uint16_t port = 0;
    std::u16string server, user, password;
    // Gathered into a flag instead of returned early, so the password copy is wiped on both
    // outcomes.
    const bool equal =
        SUCCEEDED(other->GetPort(&port)) && ReadText(other, &IProxyInfo::GetServer, &server) &&
        ReadText(other, &IProxyInfo::GetUser, &user) &&
        ReadText(other, &IProxyInfo::GetPassword, &password) && otherType == m_type &&
        port == m_port && server == m_server && user == m_user && password == m_password;
    Wipe(&password);
    return equal;
}

std::vector<uint8_t> CProxyInfo::Serialize() const {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<uint8_t> out;
    if (m_type == kProxyTypeNone) return out;
    // Reserved up front so no growth leaves a copy of the password behind.
    out.reserve(18 + 3 * (m_server.size() + m_user.size() + m_password.size()));
    // The reserve covers the worst case: 18 bytes for type, port and three lengths (4 + 2 + 3 *
    // 4), and up to 3 UTF-8 bytes per UTF-16 unit. Server "two" without user and password gives 18
    // + 3 = 21 bytes.
    PutUInt32(m_type, &out);
    PutText(m_server, &out);
    out.push_back(static_cast<uint8_t>(m_port));
    out.push_back(static_cast<uint8_t>(m_port >> 8));
    PutText(m_user, &out);
    PutText(m_password, &out);
    return out;
}

// Returns the bytes consumed, at least 18 on success, so 0 is free to mean failure. A failure part
// way leaves the fields read so far changed, and the type is stored without a range check, which
// LoadEntry does afterwards.
size_t CProxyInfo::Deserialize(std::span<const uint8_t> bytes) {
    ZK_ASSERT_THREAD(m_thread);
    CBlobReader reader(bytes);
    uint32_t value = 0;
    if (!reader.ReadUInt(4, &value)) return 0;
    m_type = value;
    if (!reader.ReadText(&m_server)) return 0;
    if (!reader.ReadUInt(2, &value)) return 0;
    m_port = static_cast<uint16_t>(value);
    if (!reader.ReadText(&m_user)) return 0;
    Wipe(&m_password);
    if (!reader.ReadText(&m_password)) return 0;
    return reader.Used();
}

}  // namespace ZkTorvane
