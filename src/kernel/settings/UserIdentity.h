// CUserIdentity: the signed-in user as the kernel keeps it: user name, user id,
// the password's MD5 digest and the login state. The digest never leaves the
// process but to the engine-less category store, and is wiped whenever it is
// replaced or the object goes. A changed user makes the login state -1, so
// that no digest reaches a category before a login confirms the new user.
// Owned by the kernel settings; interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CUserIdentity final {
public:
    CUserIdentity() = default;
    ~CUserIdentity();
    CUserIdentity(const CUserIdentity&) = delete;
    CUserIdentity& operator=(const CUserIdentity&) = delete;

    // Takes the three values (null or empty texts count as none; the digest is
    // the MD5 of every byte of the password's UTF-16 text, empty for none).
    // True when the name, the id or the digest changed; a changed name or id
    // sets the login state to -1, as does an identity with nothing in it.
    // Interface thread.
    bool Set(const char16_t* userName, const char16_t* userId, const char16_t* password);
    // True when the state differs from the login state (it is stored then).
    // Interface thread.
    bool SetLoginState(int32_t state);
    // After an engine restart: name and id are forgotten; digest and login
    // state stay. Interface thread.
    void ForgetUser();

    const std::u16string& UserName() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_userName;
    }
    const std::u16string& UserId() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_userId;
    }
    // The user name when set, else the user id.
    const std::u16string& CurrentUserName() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_userName.empty() ? m_userId : m_userName;
    }
    const std::vector<uint8_t>& Digest() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_digest;
    }
    // The digest once a login confirmed this user (login state 0), else empty:
    // what the category side may store.
    const std::vector<uint8_t>& ConfirmedDigest() const;
    int32_t LoginState() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_loginState;
    }

private:
    std::u16string m_userName GUARDED_BY(m_thread);
    std::u16string m_userId GUARDED_BY(m_thread);
    std::vector<uint8_t> m_digest GUARDED_BY(m_thread);
    int32_t m_loginState GUARDED_BY(m_thread) = -1;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
