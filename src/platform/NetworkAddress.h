// Network addresses as text, through the socket library's conversion. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace os {

// The IPv4 address held in network byte order (its first byte is the first
// number of the text) in dotted-decimal form, "127.0.0.1"; nullopt when the
// socket library cannot convert it.
std::optional<std::u16string> Ipv4AddressToText(uint32_t networkOrderAddress);

}  // namespace os
