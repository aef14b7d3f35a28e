/*
 * Builds a list from hand-made engine entries and reads it back through the interfaces, covering
 * an ordinary address, a stated length larger than the field, and an index past the end.
 */
#include "task/vip/VipResourceInfo.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/KernelResults.h"

namespace ZkTorvane {
namespace {

// The stated length is passed apart from the text, so a test can make the two disagree. The copy
// stops at the field's size and adds no terminator.
te_vip_resource_entry Entry(const char* ip, uint32_t length, uint16_t port) {
    te_vip_resource_entry entry{};
    std::memcpy(entry.ip, ip, std::min<size_t>(std::strlen(ip), sizeof(entry.ip)));
    entry.ip_length = length;
    entry.port = port;
    return entry;
}

// An engine length past the 20-byte field reads the field and no further.
TEST(VipResourceInfoListTest, BuildsOneInfoPerEntryWithinTheField) {
    // The second text has 24 characters, of which Entry stores the first 20; its stated length of
    // 5000 must then be cut to 20 by the list, giving the address ending in 7890.
    const te_vip_resource_entry entries[] = {Entry("1.2.3.4", 7, 8080),
                                             Entry("123456789012345678901234", 5000, 1)};
    os::ComPtr<IVipResourceInfoList> list;
    ASSERT_EQ(CVipResourceInfoList::BuildFromEntries(2, entries, list.Put()), S_OK);
    uint32_t count = 0;
    ASSERT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    const std::u16string expected[] = {u"1.2.3.4", u"12345678901234567890"};
    for (uint32_t i = 0; i < 2; ++i) {
        os::ComPtr<IVipResourceInfo> info;
        ASSERT_EQ(list->GetItem(i, info.Put()), S_OK);
        os::BSTR ip = nullptr;
        ASSERT_EQ(info->GetIp(&ip), S_OK);
        EXPECT_EQ(std::u16string(ip), expected[i]);
        // GetIp hands out a copy, which the caller frees.
        os::SysFreeString(ip);
    }
    os::ComPtr<IVipResourceInfo> info;
    EXPECT_EQ(list->GetItem(2, info.Put()), kIndexOutOfRange);
    uint16_t port = 0;
    ASSERT_EQ(list->GetItem(0, info.Put()), S_OK);
    ASSERT_EQ(info->GetPort(&port), S_OK);
    EXPECT_EQ(port, 8080);
}

}  // namespace
}  // namespace ZkTorvane
