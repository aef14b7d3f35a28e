/*
 * Computes an HMAC-SHA256 through libcrypto and spells the start of it as hexadecimal text to
 * serve as a cipher key.
 */
#include "foundation/crypto/UserInfoCipherKey.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace zk::win32 {

namespace {

constexpr size_t kSha256Size = 32;
constexpr char kLabel[] = "UserInfoCipherKey";

}  // namespace

bool HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data, uint8_t* out) {
    size_t written = 0;
    return EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                     data.data(), data.size(), out, kSha256Size, &written) != nullptr &&
           written == kSha256Size;
}

std::string DeriveUserInfoCipherKey(std::span<const uint8_t> sealingKey) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    uint8_t mac[kSha256Size] = {};
    // One less than sizeof leaves out the closing NUL, so 17 bytes go into the MAC.
    const auto label = std::span(reinterpret_cast<const uint8_t*>(kLabel), sizeof kLabel - 1);
    std::string key;
    if (HmacSha256(sealingKey, label, mac)) {
        // Two digits a byte, high half first: 16 characters use up 8 of the 32 bytes, and 0xB0
        // becomes "B0".
        for (size_t i = 0; key.size() < kUserInfoCipherKeySize; ++i) {
            key.push_back(kDigits[mac[i] >> 4]);
            key.push_back(kDigits[mac[i] & 0xF]);
        }
    }
    // A plain memset of a buffer about to go out of scope may be optimised away; this call is not.
    OPENSSL_cleanse(mac, sizeof mac);
    return key;
}

}  // namespace zk::win32
