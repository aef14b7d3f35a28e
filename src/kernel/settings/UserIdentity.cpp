#include "kernel/settings/UserIdentity.h"

#include <algorithm>

#include "foundation/crypto/Digest.h"

namespace ZkTorvane {

namespace {

// Zeroes the bytes through a volatile pointer, so that the store is not dropped
// as dead before the memory is freed.
void Wipe(std::vector<uint8_t>* bytes) {
    volatile uint8_t* p = bytes->data();
    for (size_t i = 0; i < bytes->size(); ++i) p[i] = 0;
    bytes->clear();
}

std::u16string TextOrNone(const char16_t* text) { return text ? std::u16string(text) : u""; }

}  // namespace

CUserIdentity::~CUserIdentity() { Wipe(&m_digest); }

bool CUserIdentity::Set(const char16_t* userName, const char16_t* userId,
                        const char16_t* password) {
    ZK_ASSERT_THREAD(m_thread);
    bool changed = false;
    bool userChanged = false;
    std::u16string name = TextOrNone(userName);
    if (name != m_userName) {
        m_userName = std::move(name);
        userChanged = true;
    }
    std::u16string id = TextOrNone(userId);
    if (id != m_userId) {
        m_userId = std::move(id);
        userChanged = true;
    }
    // Every byte of the UTF-16 text: two per character.
    std::vector<uint8_t> digest;
    const std::u16string_view text = password ? std::u16string_view(password) : u"";
    if (!text.empty()) {
        digest.resize(zk::win32::kMd5DigestSize);
        if (!zk::win32::Md5Digest(text.data(), text.size() * sizeof(char16_t), digest.data()))
            digest.clear();
    }
    if (digest != m_digest) {
        Wipe(&m_digest);
        m_digest = std::move(digest);
        changed = true;
    } else {
        Wipe(&digest);
    }
    // A login belongs to the user it was made for: another user is unverified.
    if (userChanged) m_loginState = -1;
    if (m_userName.empty() && m_userId.empty() && m_digest.empty()) m_loginState = -1;
    return changed || userChanged;
}

bool CUserIdentity::SetLoginState(int32_t state) {
    ZK_ASSERT_THREAD(m_thread);
    if (state == m_loginState) return false;
    m_loginState = state;
    return true;
}

const std::vector<uint8_t>& CUserIdentity::ConfirmedDigest() const {
    ZK_ASSERT_THREAD(m_thread);
    static const std::vector<uint8_t> none;
    return m_loginState == 0 ? m_digest : none;
}

void CUserIdentity::ForgetUser() {
    ZK_ASSERT_THREAD(m_thread);
    m_userName.clear();
    m_userId.clear();
}

}  // namespace ZkTorvane
