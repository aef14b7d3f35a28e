// A small file of secret bytes (a key) that only its owner may read: created
// with mode 0600 and filled from the system's random source when it does not
// exist yet. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace os {

// Reads an existing file of exactly `size` bytes, owned by this user and
// closed to everyone else: true and the bytes in *pBytes; false, *pBytes
// cleared, with the last error set (2 when there is no file, 5 when another
// user owns it or others may read or write it, 13 when it does not hold exactly
// `size` bytes). Never makes a file.
bool ReadSecretFile(std::u16string_view path, size_t size, std::vector<uint8_t>* pBytes);

// Reads the file when it exists; otherwise creates it (mode 0600) with `size`
// random bytes: written under a temporary name beside it, synced, renamed into
// place (never over a file that appeared meanwhile: that one is read) and the
// folder synced, so a crash leaves no file or a whole one. True and the bytes
// in *pBytes; false, *pBytes cleared, with the last error set (13 when an
// existing file does not hold exactly `size` bytes, 5 when it is not closed
// to others; such a file is never replaced).
bool ReadOrCreateSecretFile(std::u16string_view path, size_t size, std::vector<uint8_t>* pBytes);

// Removes the temporaries ReadOrCreateSecretFile leaves when a crash comes
// between making and renaming one: files beside path named path + ".XXXXXX"
// (six letters or digits), this user's, not links, older than
// kStaleSecretTemporarySeconds, so that another opener's file still being made
// is left alone. What cannot be listed or removed stays.
constexpr int64_t kStaleSecretTemporarySeconds = 60;
void RemoveStaleSecretTemporaries(std::u16string_view path);

}  // namespace os
