// Binary search keys (BitTorrent info hashes, eD2k file hashes) as script
// text: hexadecimal digits, two per byte, high digit first. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZkTorvane {

// Decodes text into the size bytes at pBytes; a shorter text fills the
// leading bytes and the rest become zero. False (pBytes untouched) for empty
// text, text of odd length, longer than 2 * size digits or with a character
// that is not a hexadecimal digit: such a key would search for an id nobody
// gave (the all-zero id stands for one not received yet).
bool DecodeHexKey(std::u16string_view text, size_t size, uint8_t* pBytes);
// The bytes as 2 * size upper-case hexadecimal digits.
std::string EncodeHexKey(const uint8_t* bytes, size_t size);

}  // namespace ZkTorvane
