// A small file of secret bytes (a key) that only its owner may read: created
// with mode 0600 and filled from the system's random source when it does not
// exist yet. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace os {

// Reads the file when it exists; otherwise creates it (mode 0600, never over an
// existing file) with `size` random bytes, written and synced before it is
// used. True and the bytes in *pBytes; false, *pBytes cleared, with the last
// error set (13 when an existing file does not hold exactly `size` bytes).
bool ReadOrCreateSecretFile(std::u16string_view path, size_t size, std::vector<uint8_t>* pBytes);

}  // namespace os
