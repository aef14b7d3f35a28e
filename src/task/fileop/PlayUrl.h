// The loopback URL under which the engine's local play server serves one file:
// "http://127.0.0.1:" port "/" base64("<play id>&<file index>") "." extension.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ZkTorvane {

// The extension comes from a torrent or a server's file name, so every character
// but an ASCII letter or digit is percent-encoded (as its UTF-8 bytes): nothing in
// it can end the path or add a query. Empty when the name has no ".".
std::u16string BuildPlayUrl(uint16_t port, uint64_t playId, uint32_t fileIndex,
                            std::u16string_view fileName);

}  // namespace ZkTorvane
