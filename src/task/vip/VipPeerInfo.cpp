/*
 * Holds the description of one VIP peer, filled field by field through the setters or in one go by
 * CopyFrom from another object with the peer interface. Plain values go through GetNumber and
 * SetNumber and start at 0, while the peer id, the remote task id and the upload pair carry a
 * separate mark, so their getters answer E_FAIL until a value is stored. The authentication text
 * is treated as a secret: WipeAuthentication overwrites it before it is replaced or destroyed.
 * Apart from Create, the public methods assert their thread through m_thread, as no lock guards
 * the fields.
 */
#include "task/vip/VipPeerInfo.h"

#include <algorithm>

#include <openssl/crypto.h>

#include "platform/text/BstrOut.h"

namespace ZkTorvane {

os::ComPtr<CVipPeerInfo> CVipPeerInfo::Create() { return os::ComObject<CVipPeerInfo>::Create(); }

CVipPeerInfo::~CVipPeerInfo() {
    ZK_ASSERT_THREAD(m_thread);
    WipeAuthentication();
}

void CVipPeerInfo::WipeAuthentication() {
    // clear() resets the length but leaves the characters in the buffer, so they are overwritten
    // first, while size() still tells how many there are. OPENSSL_cleanse is used because a plain
    // memset just before memory is dropped may be optimised away. The count is in bytes: a
    // 3-character text takes 6.
    OPENSSL_cleanse(m_authentication.data(), m_authentication.size() * sizeof(char16_t));
    m_authentication.clear();
}

// T is deduced from both arguments, so the field and the output must have exactly the same type; a
// uint16_t port does not compile against a uint32_t pointer.
template <class T>
HRESULT CVipPeerInfo::GetNumber(T value, T* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pValue) return E_INVALIDARG;
    *pValue = value;
    return S_OK;
}

template <class T>
HRESULT CVipPeerInfo::SetNumber(T value, T* field) {
    ZK_ASSERT_THREAD(m_thread);
    *field = value;
    return S_OK;
}

HRESULT CVipPeerInfo::GetPeerId(uint8_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pId) return E_INVALIDARG;
    // Checked before the copy, so the caller's buffer stays untouched on E_FAIL; on success it
    // must have room for kPeerIdSize bytes.
    if (!m_hasPeerId) return E_FAIL;
    std::copy(m_peerId.begin(), m_peerId.end(), pId);
    return S_OK;
}

HRESULT CVipPeerInfo::SetPeerId(const uint8_t* id) {
    ZK_ASSERT_THREAD(m_thread);
    if (!id) return E_INVALIDARG;
    // No length comes with the pointer, so the caller must supply all 16 bytes.
    std::copy_n(id, kPeerIdSize, m_peerId.begin());
    m_hasPeerId = true;
    return S_OK;
}

HRESULT CVipPeerInfo::GetIp(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_ip, pText);
}

HRESULT CVipPeerInfo::SetIp(const char16_t* text) {
    ZK_ASSERT_THREAD(m_thread);
    if (!text) return E_INVALIDARG;
    m_ip = text;
    return S_OK;
}

HRESULT CVipPeerInfo::GetTcpPort(uint16_t* pPort) { return GetNumber(m_tcpPort, pPort); }
HRESULT CVipPeerInfo::GetUdpPort(uint16_t* pPort) { return GetNumber(m_udpPort, pPort); }
HRESULT CVipPeerInfo::GetAbility(uint32_t* pValue) { return GetNumber(m_ability, pValue); }
HRESULT CVipPeerInfo::GetResourceOrigin(uint32_t* pValue) {
    return GetNumber(m_resourceOrigin, pValue);
}
HRESULT CVipPeerInfo::GetResourceType(uint32_t* pValue) {
    return GetNumber(m_resourceType, pValue);
}
HRESULT CVipPeerInfo::GetResourceLevel(uint32_t* pValue) {
    return GetNumber(m_resourceLevel, pValue);
}
HRESULT CVipPeerInfo::GetResourceProirity(uint32_t* pValue) {
    return GetNumber(m_resourcePriority, pValue);
}
HRESULT CVipPeerInfo::SetTcpPort(uint16_t port) { return SetNumber(port, &m_tcpPort); }
HRESULT CVipPeerInfo::SetUdpPort(uint16_t port) { return SetNumber(port, &m_udpPort); }
HRESULT CVipPeerInfo::SetAbility(uint32_t value) { return SetNumber(value, &m_ability); }
HRESULT CVipPeerInfo::SetResourceOrigin(uint32_t value) {
    return SetNumber(value, &m_resourceOrigin);
}
HRESULT CVipPeerInfo::SetResourceType(uint32_t value) { return SetNumber(value, &m_resourceType); }
HRESULT CVipPeerInfo::SetResourceLevel(uint32_t value) {
    return SetNumber(value, &m_resourceLevel);
}
HRESULT CVipPeerInfo::SetResourceProirity(uint32_t value) {
    return SetNumber(value, &m_resourcePriority);
}

HRESULT CVipPeerInfo::GetRemoteTaskId(uint64_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pId) return E_INVALIDARG;
    // The flag, not the value, tells whether an id was stored, so 0 is a valid id: after
    // SetRemoteTaskId(0) this answers S_OK and 0.
    if (!(m_flags & kRemoteTaskIdSet)) return E_FAIL;
    *pId = m_remoteTaskId;
    return S_OK;
}

HRESULT CVipPeerInfo::SetRemoteTaskId(uint64_t id) {
    ZK_ASSERT_THREAD(m_thread);
    m_remoteTaskId = id;
    m_flags |= kRemoteTaskIdSet;
    return S_OK;
}

HRESULT CVipPeerInfo::GetUploadResourceTypeAndAuthentication(uint32_t* pType,
                                                             os::BSTR* pAuthentication) {
    ZK_ASSERT_THREAD(m_thread);
    // The text output must be null on entry, so that a string the caller still owns is not
    // overwritten and lost.
    if (!pType || !pAuthentication || *pAuthentication) return E_INVALIDARG;
    if (!(m_flags & kUploadSet)) return E_FAIL;
    // The text is copied first because that step can fail; pType is then still unwritten.
    HRESULT hr = os::CopyToBstrOut(m_authentication, pAuthentication);
    if (FAILED(hr)) return hr;
    *pType = m_uploadResourceType;
    return S_OK;
}

HRESULT CVipPeerInfo::SetUploadResourceTypeAndAuthentication(uint32_t type,
                                                             const char16_t* authentication) {
    ZK_ASSERT_THREAD(m_thread);
    // Must come before the assignment below, which may release the old buffer with the former text
    // still in it. With a null authentication the text stays empty, yet the pair counts as set.
    WipeAuthentication();
    m_uploadResourceType = type;
    if (authentication) m_authentication = authentication;
    m_flags |= kUploadSet;
    return S_OK;
}

void CVipPeerInfo::CopyFrom(IVipPeerInfo* source) {
    ZK_ASSERT_THREAD(m_thread);
    // The id lands straight in m_peerId; if source has none, the flag turns false and the array's
    // content no longer counts.
    m_hasPeerId = SUCCEEDED(source->GetPeerId(m_peerId.data()));
    os::BSTR text = nullptr;
    if (SUCCEEDED(source->GetIp(&text))) m_ip = os::BstrToString(text);
    os::SysFreeString(text);
    if (FAILED(source->GetTcpPort(&m_tcpPort))) m_tcpPort = 0;
    if (FAILED(source->GetUdpPort(&m_udpPort))) m_udpPort = 0;
    if (FAILED(source->GetAbility(&m_ability))) m_ability = 0;
    if (FAILED(source->GetResourceOrigin(&m_resourceOrigin))) m_resourceOrigin = 0;
    if (FAILED(source->GetResourceType(&m_resourceType))) m_resourceType = 0;
    if (FAILED(source->GetResourceLevel(&m_resourceLevel))) m_resourceLevel = 0;
    if (FAILED(source->GetResourceProirity(&m_resourcePriority))) m_resourcePriority = 0;

    // Cleared first so that earlier marks do not survive; each bit returns only after source has
    // answered that part. With both parts answered the flags end as 0x1 | 0x2 = 0x3.
    m_flags = 0;
    os::ComPtr<IVipPeerInfo2> remote;
    if (SUCCEEDED(source->QueryInterface(IVipPeerInfo2::kIid, remote.PutVoid())) &&
        SUCCEEDED(remote->GetRemoteTaskId(&m_remoteTaskId))) {
        m_flags |= kRemoteTaskIdSet;
    }
    os::ComPtr<IVipPeerInfo4> upload;
    WipeAuthentication();
    os::BSTR authentication = nullptr;
    if (SUCCEEDED(source->QueryInterface(IVipPeerInfo4::kIid, upload.PutVoid())) &&
        SUCCEEDED(upload->GetUploadResourceTypeAndAuthentication(&m_uploadResourceType,
                                                                 &authentication))) {
        // Copied in place: a temporary string would leave the secret behind unwiped.
        m_authentication.assign(authentication ? authentication : u"",
                                os::SysStringLen(authentication));
        m_flags |= kUploadSet;
    }
    // Tested outside the success branch, so text is released whichever way the call ended. Freeing
    // does not clear memory, hence the overwrite before it; SysStringLen counts characters, so it
    // is scaled to bytes.
    if (authentication) {
        OPENSSL_cleanse(authentication, os::SysStringLen(authentication) * sizeof(char16_t));
        os::SysFreeString(authentication);
    }
}

bool CVipPeerInfo::IsSamePeer(const CVipPeerInfo& other) const {
    ZK_ASSERT_THREAD(m_thread);
    if (&other == this) return true;
    // Two distinct objects without peer ids are not the same, even if all else matches.
    return m_hasPeerId && other.m_hasPeerId && m_peerId == other.m_peerId &&
           m_resourceType == other.m_resourceType && m_ip == other.m_ip &&
           m_tcpPort == other.m_tcpPort;
}

bool CVipPeerInfo::HasPeerId(const uint8_t* id) const {
    ZK_ASSERT_THREAD(m_thread);
    return m_hasPeerId && id && std::equal(m_peerId.begin(), m_peerId.end(), id);
}

}  // namespace ZkTorvane
