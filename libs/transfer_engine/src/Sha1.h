// SHA-1, for the info hash of a parsed torrent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace te {

std::array<uint8_t, 20> Sha1(const uint8_t* data, size_t size);

}  // namespace te
