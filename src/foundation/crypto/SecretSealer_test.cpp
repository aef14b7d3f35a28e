#include "foundation/crypto/SecretSealer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file/File.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

TEST(SecretSealerTest, SealedValuesOpenWithTheirKeyOnly) {
    zk::testing::TempDir dir;
    CSecretSealer sealer;
    sealer.SetKeyFile(dir.File(u"TaskDb.key"));
    std::u16string text;
    // Until the database is known to hold no sealed value, no key file is made.
    EXPECT_EQ(sealer.LoadKey(), S_FALSE);
    EXPECT_EQ(sealer.SealText(u"pass", &text), kSecretUnavailable);
    EXPECT_FALSE(os::FileExists(dir.File(u"TaskDb.key")));
    sealer.AllowKeyFileCreation([] { return true; });
    ASSERT_EQ(sealer.SealText(u"pass", &text), S_OK);
    EXPECT_TRUE(CSecretSealer::IsSealedText(text));
    EXPECT_EQ(text.find(u"pass"), std::u16string::npos);
    std::u16string opened;
    ASSERT_EQ(sealer.OpenText(text, &opened), S_OK);
    EXPECT_EQ(opened, u"pass");
    const std::vector<uint8_t> clear = {0, 1, 2};
    std::vector<uint8_t> blob;
    ASSERT_EQ(sealer.SealBlob(clear, &blob), S_OK);
    std::vector<uint8_t> back;
    ASSERT_EQ(sealer.OpenBlob(blob, &back), S_OK);
    EXPECT_EQ(back, clear);
    EXPECT_TRUE(os::FileExists(dir.File(u"TaskDb.key")));

    // A second sealer on the same key file opens what the first sealed.
    CSecretSealer again;
    again.SetKeyFile(dir.File(u"TaskDb.key"));
    EXPECT_EQ(again.LoadKey(), S_OK);
    ASSERT_EQ(again.OpenText(text, &opened), S_OK);
    EXPECT_EQ(opened, u"pass");

    // An empty value opens empty.
    ASSERT_EQ(sealer.SealText(u"", &opened), S_OK);
    std::u16string empty = u"stale";
    ASSERT_EQ(sealer.OpenText(opened, &empty), S_OK);
    EXPECT_EQ(empty, u"");

    // Another key, or a damaged value, fails instead of yielding garbage.
    CSecretSealer other;
    ASSERT_TRUE(other.SetKey(std::vector<uint8_t>(CSecretSealer::kKeySize, 7)));
    EXPECT_EQ(other.OpenText(text, &opened), kSecretUnavailable);
    EXPECT_TRUE(opened.empty());
    blob[blob.size() / 2] ^= 1;
    EXPECT_EQ(sealer.OpenBlob(blob, &back), kSecretUnavailable);
}

TEST(SecretSealerTest, ClearValuesLoadAsTheyAreAndNothingSealsWithoutAKey) {
    CSecretSealer sealer;
    std::u16string text;
    ASSERT_EQ(sealer.OpenText(u"stored in the clear", &text), S_OK);
    EXPECT_EQ(text, u"stored in the clear");
    std::vector<uint8_t> blob;
    ASSERT_EQ(sealer.OpenBlob(std::vector<uint8_t>{9, 8}, &blob), S_OK);
    EXPECT_EQ(blob, (std::vector<uint8_t>{9, 8}));
    EXPECT_EQ(sealer.SealText(u"x", &text), kSecretUnavailable);
    EXPECT_FALSE(sealer.SetKey(std::vector<uint8_t>(16, 1)));
}

// The host's key is taken only before any key is in use or has been tried
// against the database: afterwards values would be sealed under two keys.
TEST(SecretSealerTest, AHostKeyIsRefusedOnceAKeyIsHeldOrTried) {
    zk::testing::TempDir dir;
    const std::vector<uint8_t> key(CSecretSealer::kKeySize, 3);
    std::u16string sealed;
    struct Case {
        const char* name;
        void (*before)(CSecretSealer&, std::u16string* pSealed);
        bool accepted;
    } cases[] = {
        {"nothing yet", [](CSecretSealer&, std::u16string*) {}, true},
        {"the check tried the key", [](CSecretSealer& s, std::u16string*) { (void)s.LoadKey(); },
         false},
        {"a key file made by a seal",
         [](CSecretSealer& s, std::u16string* pSealed) {
             s.AllowKeyFileCreation([] { return true; });
             ASSERT_EQ(s.SealText(u"x", pSealed), S_OK);
         },
         false},
        {"a host key already",
         [](CSecretSealer& s, std::u16string*) {
             ASSERT_TRUE(s.SetKey(std::vector<uint8_t>(CSecretSealer::kKeySize, 9)));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)os::DeleteFile(dir.File(u"TaskDb.key"));
        CSecretSealer sealer;
        sealer.SetKeyFile(dir.File(u"TaskDb.key"));
        c.before(sealer, &sealed);
        EXPECT_EQ(sealer.SetKey(key), c.accepted);
        // A refused key changes nothing: what was sealed still opens.
        std::u16string opened;
        if (!sealed.empty()) {
            EXPECT_EQ(sealer.OpenText(sealed, &opened), S_OK);
        }
        sealed.clear();
    }
}

}  // namespace
}  // namespace ZkTorvane
