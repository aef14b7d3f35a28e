/*
 * Keeps each string in one heap block, a four-byte length prefix, the characters and a terminator,
 * and hands out a pointer to the first character, so that reading the length and freeing both step
 * back over the prefix.
 */
#include "platform/text/Bstr.h"

#include <cstdlib>
#include <cstring>

namespace os {

BSTR SysAllocStringLen(const char16_t* text, uint32_t len) {
    // The prefix holds the length in bytes: a longer string would wrap it.
    if (len > UINT32_MAX / sizeof(char16_t)) return nullptr;
    const size_t bytes = sizeof(uint32_t) + (static_cast<size_t>(len) + 1) * sizeof(char16_t);
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (!block) return nullptr;
    // The prefix leaves the terminator out: three characters store 6 here, while the block takes 4
    // + 8 = 12 bytes.
    const uint32_t byteLen = len * sizeof(char16_t);
    std::memcpy(block, &byteLen, sizeof byteLen);
    auto* s = reinterpret_cast<char16_t*>(block + sizeof(uint32_t));
    if (text) {
        std::memcpy(s, text, byteLen);
    } else {
        std::memset(s, 0, byteLen);
    }
    s[len] = u'\0';
    return s;
}

BSTR SysAllocString(std::u16string_view text) {
    return SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
}

void SysFreeString(BSTR s) {
    // malloc returned the address of the prefix, so that address must go back to free.
    if (s) std::free(reinterpret_cast<unsigned char*>(s) - sizeof(uint32_t));
}

uint32_t SysStringLen(BSTR s) {
    if (!s) return 0;
    uint32_t byteLen;
    std::memcpy(&byteLen, reinterpret_cast<unsigned char*>(s) - sizeof(uint32_t), sizeof byteLen);
    return byteLen / sizeof(char16_t);
}

std::u16string BstrToString(BSTR s) {
    if (!s) return {};
    return std::u16string(s, SysStringLen(s));
}

}  // namespace os
