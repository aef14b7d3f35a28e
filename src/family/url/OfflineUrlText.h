// Text helpers of the offline link forms: splitting and hexadecimal fields. All
// text is narrow; bad input answers false, 0 or -1 and never reads past its end.
// Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZkTorvane {

// Replaces *pPieces with the pieces of text between separators and answers their
// count. Empty pieces are kept only with keepEmpty, except the text after the last
// separator, which is always added. An empty text or separator answers 0 and
// leaves *pPieces alone.
size_t SplitString(std::string_view text, std::string_view separator,
                   std::vector<std::string>* pPieces, bool keepEmpty);

// Decodes length hexadecimal characters into buffer; the byte count, or -1 for an
// odd length, a null hex or buffer, a capacity below length / 2 or a character
// that is no hexadecimal digit.
int HexStringToBytes(const char* hex, size_t length, uint8_t* buffer, size_t capacity);

// Zeroes the size bytes of buffer, then decodes hex into their start (an odd-length
// text reads with a "0" in front). With reverse the decoded bytes are reversed, so
// that a hex text read as a big-endian number lands in a little-endian field.
// False for an invalid or empty text, or one of more than size bytes.
bool HexToFixedBuffer(uint8_t* buffer, size_t size, std::string_view hex, bool reverse);

}  // namespace ZkTorvane
