/*
 * Asks a dynamically loaded library for the peer id and stamps a character derived from the
 * product value into it, with the default id as the answer to every failed step.
 */
#include "foundation/crypto/PeerIdReader.h"

#include <algorithm>
#include <bit>

#include "foundation/PathUtil.h"
#include "peer_ident.h"
#include "platform/ModuleHandle.h"
#include "platform/text/Text.h"

namespace zk::win32 {
namespace {

constexpr uint32_t kBufferCharacters = 32;
constexpr size_t kProductCharacterIndex = 15;

}  // namespace

// The ranges jump over '7' and over the punctuation between '9' and 'A': 31 has 5 bits and gives
// '6', 32 has 6 and gives '8', 128 has 8 and gives 'A'.
char PeerIdProductCharacter(uint32_t productValue) {
    const int bits = std::bit_width(productValue);
    if (bits <= 5) return static_cast<char>('1' + bits);
    if (bits <= 7) return static_cast<char>('2' + bits);
    return static_cast<char>('9' + bits);
}

const std::string& GetPeerId(std::string* out, uint32_t productValue, const char16_t* libraryPath) {
    *out = kDefaultPeerId;
    std::u16string path;
    if (libraryPath && *libraryPath) {
        path.assign(os::TextView(libraryPath));
    } else {
        GetModuleFolder(&path);
        if (path.empty()) return *out;
        path += kPeerIdentLibraryName;
    }
    os::ModuleHandle library(os::LoadLibrary(path));
    if (!library) return *out;
    auto getPeerId = reinterpret_cast<get_peer_id_fn>(library.GetProcAddress("get_peer_id"));
    if (!getPeerId) return *out;

    char buffer[kBufferCharacters] = {};
    // Passed in as the buffer's capacity and read back as the number of characters reported.
    uint32_t length = kBufferCharacters;
    if (getPeerId(buffer, &length) != 0 || length == 0) return *out;
    // The library's count is not trusted beyond the buffer it was given.
    out->assign(buffer, std::min(length, kBufferCharacters));
    // An id of 15 characters or fewer has no such position and stays as the library gave it.
    if (out->size() > kProductCharacterIndex) {
        (*out)[kProductCharacterIndex] = PeerIdProductCharacter(productValue);
    }
    return *out;
}

}  // namespace zk::win32
