// The key with which the host enciphers the user name and id it hands to the
// script's SetUserInfo: derived from the kernel's 32-byte sealing key, so no
// key is built into the code. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zk::win32 {

constexpr size_t kUserInfoCipherKeySize = 16;

// The HMAC-SHA256 (RFC 2104) of data under key into the 32 bytes at out:
// false when libcrypto fails.
bool HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data, uint8_t* out);

// The first 16 characters of the upper-case hexadecimal HMAC-SHA256 of the
// text "UserInfoCipherKey" under the sealing key: the AES-128 key, its
// characters' codes used as the key bytes. Empty when libcrypto fails.
std::string DeriveUserInfoCipherKey(std::span<const uint8_t> sealingKey);

}  // namespace zk::win32
