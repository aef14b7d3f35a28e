// The info hash of a torrent file's bytes: the SHA-1 of its "info" dictionary
// exactly as the file holds it. It tells a whole copy of a torrent from a cut
// or foreign one without building the torrent's contents: the bytes are walked,
// never copied, so the check needs no memory beyond the bytes themselves (which
// the caller reads whole, up to the size it allows). Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zk::win32 {

// Nesting deeper than this is refused, as the engine's torrent reader does.
constexpr int kMaxTorrentDepth = 64;

// True with the 20-byte hash at out when the bytes are exactly one bencoded
// dictionary (one trailing newline allowed, as torrent readers allow it) whose
// first "info" key holds a dictionary. False, out untouched, for anything else:
// a cut file, bad lengths, integers of more than 18 digits, deeper nesting, or
// bytes after the dictionary.
[[nodiscard]] bool ReadTorrentInfoHash(std::string_view torrent, uint8_t* out);

}  // namespace zk::win32
