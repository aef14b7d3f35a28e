/*
 * Saves a small tree to bytes, loads them through LoadTaskUserData and expects an equal tree, then
 * expects an error for bytes that are no tree.
 */
#include "task/record/UserDataBlob.h"

#include <gtest/gtest.h>

#include <string>

namespace ZkTorvane {
namespace {

TEST(UserDataBlobTest, SavedBytesLoadBackIntoAnEqualTree) {
    ASSERT_TRUE(IsZkDataPresent());
    CDataObjectRef saved = CDataObjectRef::Create();
    ASSERT_FALSE(saved.IsEmpty());
    // A character outside ASCII shows that the text survives the round trip.
    ASSERT_EQ(saved.GetChild("owner").SetString(u"value \u4E2D"), S_OK);
    // Option 1 and format 2 must match what LoadTaskUserData sets before it loads.
    ASSERT_EQ(saved.SetOption(1, true), S_OK);
    ASSERT_TRUE(saved.SetFormat(2));
    std::string bytes;
    saved.SaveToBytes(&bytes);
    ASSERT_FALSE(bytes.empty());

    CDataObjectRef loaded;
    EXPECT_EQ(
        LoadTaskUserData({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &loaded),
        0u);
    EXPECT_TRUE(loaded.Equals(saved));
    EXPECT_EQ(loaded.GetChild("owner").GetString(), u"value \u4E2D");

    // Bytes that are no saved tree are refused with an error.
    const uint8_t garbage[] = {0xFF, 0x00, 0x13};
    EXPECT_NE(LoadTaskUserData(garbage, &loaded), 0u);
}

}  // namespace
}  // namespace ZkTorvane
