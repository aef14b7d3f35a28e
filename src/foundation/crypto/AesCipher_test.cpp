/*
 * Checks AesCipher against a published AES-128 block and against data that Encrypt seals on the
 * spot with the same key. PaddedPlain chooses the last plain byte, so each test decides whether
 * the padding is accepted. The cases cover key sizes, the padding range, the clear prefix, and
 * refusals that must leave the caller's string and length as they were.
 */
#include "foundation/crypto/AesCipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

namespace zk::win32 {
namespace {

// FIPS-197 appendix C.1: AES-128.
const uint8_t kKey128[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                             0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
const uint8_t kPlain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                            0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
const uint8_t kCipher[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                             0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};

// Enciphers whole blocks with AES-128-ECB, as the host does before handing text in.
std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> out(plain.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kKey128, nullptr), 1);
    // The plain text is whole blocks and padding is off, so the update call writes everything and
    // no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size())),
              1);
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// 32 bytes of text whose last byte is the given padding byte.
std::vector<uint8_t> PaddedPlain(uint8_t last) {
    // The other bytes stay 'p', so a case such as 16 succeeds only if the rest of the padding is
    // not examined.
    std::vector<uint8_t> plain(32, 'p');
    plain.back() = last;
    return plain;
}

TEST(AesCipherTest, KeySizesAndKnownBlock) {
    AesCipher cipher;
    const uint8_t key[32] = {};
    EXPECT_EQ(cipher.SetKey(key, 192), 0);
    EXPECT_EQ(cipher.SetKey(key, 256), 0);
    // This refusal also has to drop the 256-bit key set just before, which HasKey then shows. The
    // same object takes a new key further down.
    EXPECT_EQ(cipher.SetKey(key, 64), -1);
    EXPECT_FALSE(cipher.HasKey());
    EXPECT_EQ(cipher.SetKey(nullptr, 128), -1);
    ASSERT_EQ(cipher.SetKey(kKey128, 128), 0);
    uint8_t out[16];
    ASSERT_TRUE(cipher.DecryptBlocks(kCipher, sizeof kCipher, out));
    EXPECT_EQ(0, std::memcmp(out, kPlain, sizeof out));
}

TEST(AesCipherTest, PaddedDecryptionReadsOnlyTheLastByte) {
    AesCipher cipher;
    ASSERT_EQ(cipher.SetKey(kKey128, 128), 0);
    struct Case {
        uint8_t last;
        bool ok;
        size_t plainLength;
    } cases[] = {{1, true, 31}, {16, true, 16}, {0, false, 0}, {17, false, 0}, {0xFF, false, 0}};
    // The text is 32 bytes, so 1 leaves 31 and 16 leaves 16. The values 0 and 17 lie just outside
    // the accepted range on either side.
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.last});
        const std::vector<uint8_t> sealed = Encrypt(PaddedPlain(c.last));
        uint8_t out[32];
        size_t length = sizeof out;
        EXPECT_EQ(AesDecryptPadded(cipher, sealed.data(), sealed.size(), 0, out, &length), c.ok);
        // On a refusal the length must still be the 32 it was given.
        EXPECT_EQ(length, c.ok ? c.plainLength : sizeof out);
    }
}

TEST(AesCipherTest, ClearPrefixIsCopiedAndTheRestDecrypted) {
    AesCipher cipher;
    ASSERT_EQ(cipher.SetKey(kKey128, 128), 0);
    std::vector<uint8_t> plain(16, 'x');
    plain.back() = 4;
    std::vector<uint8_t> input = {'h', 'd', 'r'};
    const std::vector<uint8_t> sealed = Encrypt(plain);
    // The input is 3 + 16 = 19 bytes, and only the 16 after the prefix have to form whole blocks.
    // The last plain byte, 4, leaves 15: "hdr" and twelve 'x'.
    input.insert(input.end(), sealed.begin(), sealed.end());
    std::string text;
    ASSERT_TRUE(cipher.DecryptToString(input.data(), input.size(), 3, &text));
    EXPECT_EQ(text, "hdrxxxxxxxxxxxx");
}

TEST(AesCipherTest, BadShapesAreRefusedAndLeaveTheStringAlone) {
    AesCipher cipher;
    // A last byte of 2 is valid padding, so the refusals of this data come from the missing key or
    // the shape of the call, not from the padding.
    const std::vector<uint8_t> sealed = Encrypt(PaddedPlain(2));
    std::string text = "unchanged";
    EXPECT_FALSE(cipher.DecryptToString(sealed.data(), sealed.size(), 0, &text));  // no key yet
    ASSERT_EQ(cipher.SetKey(kKey128, 128), 0);
    EXPECT_FALSE(
        cipher.DecryptToString(sealed.data(), sealed.size(), 32, &text));  // prefix = length
    EXPECT_FALSE(cipher.DecryptToString(sealed.data(), 31, 0, &text));     // not whole blocks
    EXPECT_FALSE(cipher.DecryptToString(nullptr, 32, 0, &text));
    // This one passes the shape checks and is decrypted in full. Only its last byte is refused,
    // which shows that the string is assigned after the padding test.
    const std::vector<uint8_t> badPad = Encrypt(PaddedPlain(0));
    EXPECT_FALSE(cipher.DecryptToString(badPad.data(), badPad.size(), 0, &text));
    EXPECT_EQ(text, "unchanged");

    uint8_t out[32];
    size_t length = 31;  // below the input length
    // The 30 bytes of plain text would fit in 31, but the buffer must hold the padding as well.
    EXPECT_FALSE(AesDecryptPadded(cipher, sealed.data(), sealed.size(), 0, out, &length));
    EXPECT_EQ(length, 31u);
}

}  // namespace
}  // namespace zk::win32
