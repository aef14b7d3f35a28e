// Base64 text from outside (links, URL queries): decoding never reads or writes
// out of bounds, refuses garbage with its code, and what decodes re-encodes to
// text that decodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/crypto/Base64.h"

using namespace zk::win32;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks a buffer size, so the too-small path is reached too.
    const size_t capacity = data[0];
    const uint8_t* text = data + 1;
    const size_t length = size - 1;

    std::vector<uint8_t> buffer(capacity);
    size_t n = capacity;
    const int rc = Base64Decode(buffer.data(), &n, text, length);
    if (rc != 0 && rc != kBase64BufferTooSmall && rc != kBase64InvalidCharacter) std::abort();
    if (rc == 0 && n > capacity) std::abort();

    std::string decoded;
    if (!Base64DecodeString(std::string(reinterpret_cast<const char*>(text), length), &decoded))
        return 0;
    if (decoded.empty()) return 0;
    std::string encoded, again;
    if (!Base64EncodeString(decoded, &encoded) || !Base64DecodeString(encoded, &again) ||
        again != decoded) {
        std::abort();
    }
    return 0;
}
