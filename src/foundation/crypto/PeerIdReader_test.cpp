/*
 * Drives GetPeerId against a real library whose answer the tests can script through two extra
 * exports. The fixture loads the library and looks the exports up, a test sets an answer, and Read
 * then goes through the default module-folder path. TearDown resets the script while the fixture's
 * handle still keeps the library loaded. The mapping from product value to character is tested
 * without the library.
 */
#include "foundation/crypto/PeerIdReader.h"

#include <gtest/gtest.h>

#include "foundation/PathUtil.h"
#include "peer_ident.h"
#include "platform/ModuleHandle.h"

namespace zk::win32 {
namespace {

std::u16string LibraryPath() {
    std::u16string folder;
    GetModuleFolder(&folder);
    return folder + kPeerIdentLibraryName;
}

// Holds the library loaded for the test, so that the answer it scripts survives
// GetPeerId's own load and free.
class PeerIdReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_library.Reset(os::LoadLibrary(LibraryPath()));
        ASSERT_TRUE(m_library) << "libpeer_ident.so missing beside the test program";
        m_script = reinterpret_cast<peer_ident_ctl_script_fn>(
            m_library.GetProcAddress("peer_ident_ctl_script"));
        m_reset = reinterpret_cast<peer_ident_ctl_reset_fn>(
            m_library.GetProcAddress("peer_ident_ctl_reset"));
        ASSERT_TRUE(m_script && m_reset);
    }
    // This also runs after a fatal failure in SetUp, when m_reset may still be null.
    void TearDown() override {
        if (m_reset) m_reset();
    }
    // The reported length is separate from the id's real size, so a test can make the library
    // claim more or fewer characters than it supplies.
    void Script(int32_t answer, const std::string& id, uint32_t reported) {
        m_script(answer, id.data(), static_cast<uint32_t>(id.size()), reported);
    }
    std::string Read(uint32_t product) {
        std::string out;
        // GetPeerId answers a reference to out; the return by value copies it before the local
        // goes away.
        return GetPeerId(&out, product, nullptr);
    }

    os::ModuleHandle m_library;
    peer_ident_ctl_script_fn m_script = nullptr;
    peer_ident_ctl_reset_fn m_reset = nullptr;
};

TEST_F(PeerIdReaderTest, LibraryAnswerGetsTheProductCharacter) {
    Script(0, std::string(16, 'A'), 16);
    EXPECT_EQ(Read(0), "AAAAAAAAAAAAAAA1");
    // 0x800000 has 24 bits, and '9' + 24 is 'Q'.
    EXPECT_EQ(Read(0x800000), "AAAAAAAAAAAAAAAQ");
}

TEST_F(PeerIdReaderTest, MachineIdentityFromTheModuleFolder) {
    // Nothing is scripted here, so just the length, the product character and repeatability can be
    // checked.
    const std::string id = Read(1);
    ASSERT_EQ(id.size(), 16u);
    EXPECT_NE(id, kDefaultPeerId);
    EXPECT_EQ(id[15], '2');
    EXPECT_EQ(Read(1), id);  // stable
    std::string out;
    const std::u16string path = LibraryPath();
    EXPECT_EQ(GetPeerId(&out, 1, path.c_str()), id);
}

// The values sit on both sides of the range borders, 31 to 32 and 127 to 128, and at the two
// extremes.
TEST(PeerIdProductCharacterTest, ByBitLength) {
    struct Case {
        uint32_t value;
        char expected;
    } cases[] = {{0, '1'},   {1, '2'},   {31, '6'},  {32, '8'},       {127, '9'},
                 {128, 'A'}, {255, 'A'}, {256, 'B'}, {0x800000, 'Q'}, {0xFFFFFFFF, 'Y'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(PeerIdProductCharacter(c.value), c.expected);
    }
}

TEST_F(PeerIdReaderTest, LengthIsClampedAndShortIdsKeepTheirCharacters) {
    const std::string forty(40, 'B');
    Script(0, forty, 1000);  // a library that claims more than the buffer holds
    // The claim of 1000 is cut to 32 characters: 15 kept, the replaced 16th, and 16 more that stay
    // untouched.
    EXPECT_EQ(Read(0), std::string(15, 'B') + "1" + std::string(16, 'B'));
    Script(0, "0123456789", 10);
    EXPECT_EQ(Read(0), "0123456789");  // no 16th character to set
}

TEST_F(PeerIdReaderTest, FailuresKeepTheDefault) {
    // A non-zero answer means failure, even with a full id supplied.
    Script(5, std::string(16, 'A'), 16);
    EXPECT_EQ(Read(0), kDefaultPeerId);
    Script(0, std::string(16, 'A'), 0);
    EXPECT_EQ(Read(0), kDefaultPeerId);
    // The old content shows that the default is written even when the library cannot be loaded.
    std::string out = "stale";
    EXPECT_EQ(GetPeerId(&out, 0, u"/nonexistent/libpeer_ident.so"), kDefaultPeerId);
    EXPECT_EQ(GetPeerId(&out, 0, u"libpeer_ident.so"), kDefaultPeerId);  // not absolute
}

}  // namespace
}  // namespace zk::win32
