#include "platform/NetworkAddress.h"

#include <gtest/gtest.h>

#include <cstring>

namespace os {
namespace {

// The address's bytes in memory order are its numbers in text order, whatever
// the host's byte order.
uint32_t FromBytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof(address));
    return address;
}

TEST(NetworkAddressTest, Ipv4AddressesReadInNetworkByteOrder) {
    struct Case {
        uint32_t address;
        const char16_t* text;
    } cases[] = {
        {FromBytes(127, 0, 0, 1), u"127.0.0.1"},
        {FromBytes(192, 168, 10, 254), u"192.168.10.254"},
        {0, u"0.0.0.0"},
        {0xFFFFFFFF, u"255.255.255.255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(Ipv4AddressToText(c.address), std::u16string(c.text));
    }
}

}  // namespace
}  // namespace os
