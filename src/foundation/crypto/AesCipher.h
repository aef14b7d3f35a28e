// AES (FIPS-197) decryption in ECB mode through libcrypto, for credentials the
// host hands in enciphered. The key always comes from the caller (a setting);
// none is built in. One thread at a time per cipher object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct evp_cipher_ctx_st;

namespace zk::win32 {

class AesCipher final {
public:
    AesCipher() = default;
    AesCipher(const AesCipher&) = delete;
    AesCipher& operator=(const AesCipher&) = delete;
    ~AesCipher();

    // Prepares decryption with a key of 128, 192 or 256 bits: 0, or -1 for another
    // size, a null key or a libcrypto failure (any earlier key is dropped).
    int SetKey(const uint8_t* key, uint32_t keyBits);
    bool HasKey() const { return m_ctx != nullptr; }

    // Decrypts data after a clear prefix of prefixLength bytes (see AesDecryptPadded)
    // into *out, trimmed to the plain length. False, with *out unchanged, when the
    // prefix is not shorter than the length or the decryption or its padding fails.
    bool DecryptToString(const uint8_t* data, size_t length, size_t prefixLength,
                         std::string* out) const;

    // Decrypts whole 16-byte blocks in ECB mode; length a multiple of 16.
    [[nodiscard]] bool DecryptBlocks(const uint8_t* in, size_t length, uint8_t* out) const;

private:
    evp_cipher_ctx_st* m_ctx = nullptr;
};

// Copies the first prefixLength bytes of input unchanged and decrypts the rest
// block by block, then reads the last byte p: 1 to 16 gives *pOutputLength =
// length - p and true; any other value gives false. Only that last byte of the
// padding is examined. REQUIRES for true: a cipher with a key, prefixLength <
// length, non-null input and output, (length - prefixLength) a multiple of 16 and
// *pOutputLength >= length. *pOutputLength is written only on success.
bool AesDecryptPadded(const AesCipher& cipher, const uint8_t* input, size_t length,
                      size_t prefixLength, uint8_t* output, size_t* pOutputLength);

}  // namespace zk::win32
