// Reads this client's peer id through the peer identity library in the module
// folder. The kernel calls it when it builds its identity; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace zk::win32 {

// The id used when the library is missing or fails.
constexpr char kDefaultPeerId[] = "FFFFFFFFFFFFFFFF";
// The library's file name in the module folder.
constexpr char16_t kPeerIdentLibraryName[] = u"libpeer_ident.so";

// The character that stands for the product value in an id: by the value's bit
// length b, "1" + b for b up to 5, "2" + b for 6 and 7, "9" + b from 8 on.
char PeerIdProductCharacter(uint32_t productValue);

// Sets *out to kDefaultPeerId, then loads the library (libraryPath, which must be
// absolute; null or empty: the module folder + kPeerIdentLibraryName) and calls
// its get_peer_id with a 32-character buffer. An answer of 0 with a non-zero
// length replaces *out with that many characters (at most 32, whatever length the
// library reports); when 16 or more are present, the 16th becomes
// PeerIdProductCharacter(productValue). The library is freed again. Answers *out.
const std::string& GetPeerId(std::string* out, uint32_t productValue, const char16_t* libraryPath);

}  // namespace zk::win32
