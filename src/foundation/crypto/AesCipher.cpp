/*
 * Decrypts AES-ECB data through one libcrypto context, which SetKey builds and DecryptBlocks uses.
 * DecryptToString supplies a scratch buffer and hands over to AesDecryptPadded, which copies the
 * clear prefix, calls DecryptBlocks for the rest and then trims by the last byte. SetKey has to
 * succeed first: without a context the decrypting calls answer false.
 */
#include "foundation/crypto/AesCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zk::win32 {
namespace {

constexpr size_t kBlock = 16;

const EVP_CIPHER* CipherFor(uint32_t keyBits) {
    switch (keyBits) {
        case 128:
            return EVP_aes_128_ecb();
        case 192:
            return EVP_aes_192_ecb();
        case 256:
            return EVP_aes_256_ecb();
        default:
            return nullptr;
    }
}

}  // namespace

AesCipher::~AesCipher() { EVP_CIPHER_CTX_free(m_ctx); }

int AesCipher::SetKey(const uint8_t* key, uint32_t keyBits) {
    // The old context goes before any argument is checked, so a failed call leaves the cipher with
    // no key rather than with the former one.
    EVP_CIPHER_CTX_free(m_ctx);
    m_ctx = nullptr;
    const EVP_CIPHER* cipher = CipherFor(keyBits);
    if (!key || !cipher) return -1;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return -1;
    // The padding is checked by the caller's own rule, so libcrypto strips nothing.
    if (EVP_DecryptInit_ex(ctx, cipher, nullptr, key, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        return -1;
    }
    m_ctx = ctx;
    return 0;
}

bool AesCipher::DecryptBlocks(const uint8_t* in, size_t length, uint8_t* out) const {
    if (!m_ctx || !in || !out || length % kBlock != 0) return false;
    size_t done = 0;
    while (done < length) {
        // EVP takes int lengths; feed large inputs in whole-block slices.
        const size_t slice = std::min(length - done, size_t{1} << 30);
        // With padding off, whole blocks in give the same number of bytes out, so any other count
        // is treated as a failure.
        int written = 0;
        if (EVP_DecryptUpdate(m_ctx, out + done, &written, in + done, static_cast<int>(slice)) !=
                1 ||
            static_cast<size_t>(written) != slice) {
            return false;
        }
        done += slice;
    }
    return true;
}

bool AesCipher::DecryptToString(const uint8_t* data, size_t length, size_t prefixLength,
                                std::string* out) const {
    if (!out || prefixLength >= length) return false;
    // Room for the whole input is needed, since the padding is decrypted along with the text and
    // cut off afterwards.
    std::vector<uint8_t> plain(length);
    size_t plainLength = plain.size();
    const bool ok = AesDecryptPadded(*this, data, length, prefixLength, plain.data(), &plainLength);
    if (ok) out->assign(reinterpret_cast<const char*>(plain.data()), plainLength);
    // Wiped on failure too: when only the padding byte was wrong, the buffer already holds
    // decrypted text.
    OPENSSL_cleanse(plain.data(), plain.size());
    return ok;
}

bool AesDecryptPadded(const AesCipher& cipher, const uint8_t* input, size_t length,
                      size_t prefixLength, uint8_t* output, size_t* pOutputLength) {
    if (!input || !output || !pOutputLength || prefixLength >= length) return false;
    // The subtraction cannot wrap, because the line above has refused a prefix that is not shorter
    // than the length.
    if ((length - prefixLength) % kBlock != 0 || *pOutputLength < length) return false;
    std::memcpy(output, input, prefixLength);
    if (!cipher.DecryptBlocks(input + prefixLength, length - prefixLength, output + prefixLength)) {
        return false;
    }
    // With a prefix of 3, a length of 19 and a last byte of 4, the result is 15 bytes.
    const uint8_t pad = output[length - 1];
    if (pad < 1 || pad > kBlock) return false;
    *pOutputLength = length - pad;
    return true;
}

}  // namespace zk::win32
