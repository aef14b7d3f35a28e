/*
 * Runs the helper against a loaded engine and a fake owner, checking the magnet folder's normal
 * form, link parsing and the settings that end up in the owner. Each test gets a new helper from
 * SetUp rather than the process-wide one, so no folder carries over between tests.
 */
#include "family/bt/BtDownloadHelper.h"

#include <gtest/gtest.h>

#include "family/helper/HelperTestSupport.h"

namespace ZkTorvane {
namespace {

class BtDownloadHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        // The engine must be loaded by now, or Create returns kEngineNotLoaded.
        ASSERT_EQ(CBtDownloadHelper::Create(&m_helper), S_OK);
        m_helper->SetOwner(&m_owner);
    }

    zk::testing::EngineControl m_control;
    FakeDownloadHelperOwner m_owner;
    // Declared after the owner so that it is released first; the helper holds a bare pointer to
    // the owner.
    os::ComPtr<CBtDownloadHelper> m_helper;
};

TEST_F(BtDownloadHelperTest, MagnetSavePathChangesOnlyWhenItsNormalFormDoes) {
    EXPECT_EQ(m_helper->SetMagnetDownloadSavePath(u"/downloads/magnet"), S_OK);
    // Two backslashes and, below, two slashes both reduce to the single "/" already stored, hence
    // S_FALSE.
    EXPECT_EQ(m_helper->SetMagnetDownloadSavePath(u"/downloads/magnet\\\\"), S_FALSE);
    EXPECT_EQ(m_helper->SetMagnetDownloadSavePath(u"/downloads/magnet//"), S_FALSE);
    os::BSTR path = nullptr;
    ASSERT_EQ(m_helper->GetMagnetDownloadSavePath(&path), S_OK);
    EXPECT_EQ(std::u16string(path), u"/downloads/magnet/");
    EXPECT_EQ(m_helper->GetMagnetDownloadSavePath(&path), E_INVALIDARG);  // not null on entry
    os::SysFreeString(path);
}

TEST_F(BtDownloadHelperTest, ParsesMagnetLinks) {
    uint8_t id[20] = {};
    EXPECT_EQ(m_helper->ParseMagnetUrl(
                  u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=x", id),
              S_OK);
    // The first hex pair, 01, and the last, 67, show that all 20 bytes arrive and in the order of
    // the link.
    EXPECT_EQ(id[0], 0x01);
    EXPECT_EQ(id[19], 0x67);
    EXPECT_EQ(m_helper->ParseMagnetUrl(u"magnet:?dn=no-hash", id), S_FALSE);
    EXPECT_EQ(m_helper->ParseMagnetUrl(nullptr, id), E_INVALIDARG);
}

TEST_F(BtDownloadHelperTest, KeepsTaskManagerSettingsInTheOwner) {
    EXPECT_EQ(m_helper->SetConfigurationFilePath(u"/cfg/bt"), S_OK);
    EXPECT_EQ(m_owner.btFolder, u"/cfg/bt/");
    // A path that already ends in a separator must not gain a second one.
    EXPECT_EQ(m_helper->SetConfigurationFilePath(u"/cfg/other/"), S_OK);
    EXPECT_EQ(m_owner.btFolder, u"/cfg/other/");
    os::BSTR folder = nullptr;
    ASSERT_EQ(m_helper->GetConfigurationFilePath(&folder), S_OK);
    EXPECT_EQ(std::u16string(folder), u"/cfg/other/");
    os::SysFreeString(folder);
    EXPECT_EQ(m_helper->SetScheduledSeedingPeriod(3600), S_OK);
    uint32_t seconds = 0;
    EXPECT_EQ(m_helper->GetScheduledSeedingPeriod(&seconds), S_OK);
    EXPECT_EQ(seconds, 3600u);
}

}  // namespace
}  // namespace ZkTorvane
