/*
 * Formats an IPv4 address with inet_ntop and widens the result to UTF-16.
 */
#include "platform/NetworkAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace os {

std::optional<std::u16string> Ipv4AddressToText(uint32_t networkOrderAddress) {
    in_addr address{};
    static_assert(sizeof(address.s_addr) == sizeof(networkOrderAddress));
    // Copied bytewise, with no swap: on a little-endian host 0x0100007F is stored as 127, 0, 0, 1.
    std::memcpy(&address.s_addr, &networkOrderAddress, sizeof(networkOrderAddress));
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, text, sizeof(text))) return std::nullopt;
    // The text is ASCII digits and dots only.
    return std::u16string(text, text + std::strlen(text));
}

}  // namespace os
