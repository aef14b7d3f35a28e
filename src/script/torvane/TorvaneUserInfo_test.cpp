// SetUserInfo deciphers the user name and id under the key derived from the
// kernel's sealing key file, which each test makes for itself.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/crypto/UserInfoCipherKey.h"
#include "platform/Environment.h"
#include "platform/file/SecretFile.h"
#include "platform/text/Text.h"
#include "script/torvane/TorvaneScriptTestSupport.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// Results arrive from Run as decimal text of a signed 32-bit number, so 0x80070057 has to be
// written as -2147024809.
const std::string kInvalidArg = std::to_string(int32_t(E_INVALIDARG));

// Points TORVANE_KEY_FILE at a new 32-byte key and derives the cipher key from it just as
// SetUserInfo does, so what Encipher makes here can be deciphered there. The method reads the key
// file again on each call that has ciphertext, so a test may change the variable midway.
class TorvaneUserInfoTest : public testing::TorvaneScriptFixture {
protected:
    void SetUp() override {
        TorvaneScriptFixture::SetUp();
        m_saved = os::GetEnvironmentVariable("TORVANE_KEY_FILE");
        const std::u16string path = m_folder.File(u"test.key");
        std::vector<uint8_t> sealingKey;
        ASSERT_TRUE(os::ReadOrCreateSecretFile(path, 32, &sealingKey));
        ASSERT_TRUE(os::SetEnvironmentVariable("TORVANE_KEY_FILE", os::ToUtf8(path).c_str()));
        m_key = zk::win32::DeriveUserInfoCipherKey(sealingKey);
        // EVP_EncryptInit_ex takes no key length and reads 16 bytes for AES-128, so a shorter key
        // has to stop the test here.
        ASSERT_EQ(m_key.size(), 16u);
    }
    // A variable that was unset comes back as an empty one, which ReadSealingKey treats the same
    // as unset.
    void TearDown() override {
        (void)os::SetEnvironmentVariable("TORVANE_KEY_FILE", m_saved ? m_saved->c_str() : "");
        TorvaneScriptFixture::TearDown();
    }
    // The blocks as AES-128-ECB under the user-info key, padded by the caller.
    std::string Encipher(const std::string& blocks) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        // One block more than the input, the room EVP may need; the surplus is cut off at the end.
        std::string out(blocks.size() + 16, '\0');
        int length = 0;
        int last = 0;
        EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                                     reinterpret_cast<const uint8_t*>(m_key.data()), nullptr),
                  1);
        // With its own padding on, OpenSSL would append a further valid block and the wrong last
        // bytes tested below could not be produced. In return the input must be whole blocks, or
        // EVP_EncryptFinal_ex fails.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EXPECT_EQ(EVP_EncryptUpdate(ctx, reinterpret_cast<uint8_t*>(out.data()), &length,
                                    reinterpret_cast<const uint8_t*>(blocks.data()),
                                    static_cast<int>(blocks.size())),
                  1);
        EXPECT_EQ(EVP_EncryptFinal_ex(ctx, reinterpret_cast<uint8_t*>(out.data()) + length, &last),
                  1);
        EVP_CIPHER_CTX_free(ctx);
        out.resize(length + last);
        return out;
    }
    // text padded to whole blocks, each padding byte its count.
    std::string Padded(const std::string& text) {
        // Between 1 and 16, never 0: "alice" has 5 bytes and gets 11 of value 11, while empty text
        // gets a whole block of 16.
        const size_t padding = 16 - text.size() % 16;
        return text + std::string(padding, static_cast<char>(padding));
    }
    // Sets the global `name` to the ciphertext.
    void SetName(const std::string& bytes) {
        // Passed with its length and through a global, since ciphertext may contain zero bytes or
        // quotes that would break a script literal.
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_setglobal(L, "name");
    }

    std::string m_key;

private:
    zk::testing::TempDir m_folder;
    std::optional<std::string> m_saved;
};

TEST_F(TorvaneUserInfoTest, GoodCiphertextAndEmptyTextsReachTheKernel) {
    SetName(Encipher(Padded("alice")));
    lua_pushlstring(L, "", 0);
    lua_setglobal(L, "none");
    // Sixteen bytes that decipher to nothing, unlike the zero-length string `none`, which is
    // accepted without any deciphering.
    const std::string emptyText = Encipher(Padded(""));
    ASSERT_EQ(emptyText.size(), 16u);
    lua_pushlstring(L, emptyText.data(), emptyText.size());
    lua_setglobal(L, "enciphered_empty");
    EXPECT_EQ(Run("return torvane:SetUserInfo(name, enciphered_empty, 'pw')"), "0");
    EXPECT_EQ(Run("return torvane:GetUserInfo()"), "0,alice,");
    EXPECT_EQ(Run("return torvane:SetUserInfo(none, name, '')"), "0");
    EXPECT_EQ(Run("return torvane:GetUserInfo()"), "0,,alice");
    // The double space after alice is the empty id, the one before it the empty name, and the
    // space at the end the empty password.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"SetUserInfo alice  pw", "GetUserInfo",
                                                   "SetUserInfo  alice ", "GetUserInfo"}));
}

TEST_F(TorvaneUserInfoTest, CiphertextThatDoesNotDecipherChangesNothing) {
    // Shows that empty texts succeed, so each refusal below is due to the one bad ciphertext.
    ASSERT_EQ(Run("return torvane:SetUserInfo('', '', '')"), "0");
    TakeLog();
    // Fifteen bytes, so that adding one char gives a single block whose last byte, the padding
    // length, is chosen by the test.
    const std::string block(15, 'x');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"15 bytes", std::string(15, 'a')},
        {"17 bytes", Encipher(Padded("alice")) + "a"},
        {"last byte 0", Encipher(block + '\0')},
        {"last byte 17", Encipher(block + '\x11')},
        {"last byte 255", Encipher(block + '\xFF')},
        {"plain text not UTF-8", Encipher(Padded("\xFF\xFE"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetName(c.bytes);
        EXPECT_EQ(Run("return torvane:SetUserInfo(name, '', 'pw')"), kInvalidArg);
        // Here the name deciphers and only the id fails, yet the kernel must still not be called.
        EXPECT_EQ(Run("return torvane:SetUserInfo('', name, 'pw')"), kInvalidArg);
        EXPECT_TRUE(TakeLog().empty());
    }
    // A whole block of padding is the empty text.
    SetName(Encipher(std::string(16, '\x10')));
    // 16 is the largest padding accepted, leaving 16 - 16 = 0 bytes of text; 17 was refused above.
    EXPECT_EQ(Run("return torvane:SetUserInfo(name, '', 'pw')"), "0");
}

TEST_F(TorvaneUserInfoTest, WithoutAKeyOnlyEmptyTextsPass) {
    // A path that does not exist, not an empty value: an empty one would make ReadSealingKey look
    // beside the task database.
    ASSERT_TRUE(os::SetEnvironmentVariable("TORVANE_KEY_FILE", "/nonexistent/test.key"));
    SetName(Encipher(Padded("alice")));
    EXPECT_EQ(Run("return torvane:SetUserInfo(name, '', 'pw')"),
              std::to_string(int32_t(E_ACCESSDENIED)));
    EXPECT_TRUE(TakeLog().empty());
    // With both texts empty no key is looked for, and the password, which is not enciphered, needs
    // none.
    EXPECT_EQ(Run("return torvane:SetUserInfo('', '', 'pw')"), "0");
}

}  // namespace
}  // namespace ZkTorvane
