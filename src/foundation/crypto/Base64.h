// Base64 (RFC 4648, standard alphabet, "=" padding) in the C buffer convention:
// the caller gives a buffer and its length, and learns the length it needs
// when the buffer is too small. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zk::win32 {

constexpr int kBase64BufferTooSmall = -16;
constexpr int kBase64InvalidCharacter = -18;

// Encodes source into out, padded with "=" to a multiple of 4 and NUL-terminated.
// 0 with *pLength = the text length (without the NUL); kBase64BufferTooSmall for
// a null or empty source (*pLength untouched), or for a buffer below the needed
// length (*pLength = that length, NUL included). out may be null to ask the length.
int Base64Encode(uint8_t* out, size_t* pLength, const uint8_t* source, size_t sourceLength);

// Decodes base64 text into out, skipping CR LF pairs and single LF.
// 0 with *pLength = the bytes written; kBase64BufferTooSmall with *pLength =
// (6 * characters + 7) / 8 when out is null or shorter; kBase64InvalidCharacter
// (*pLength untouched) for a null or empty source, a byte above 127 or outside
// the alphabet, more than two "=", or an alphabet character after "=".
// A trailing group of fewer than four characters decodes to nothing.
int Base64Decode(uint8_t* out, size_t* pLength, const uint8_t* source, size_t sourceLength);

// String forms: true and the result in *out; false (out cleared) for an empty
// input or a failure of the buffer form.
bool Base64EncodeString(const std::string& in, std::string* out);
bool Base64DecodeString(const std::string& in, std::string* out);
// Base64EncodeString, then the text widened through code page 936.
bool Base64EncodeToWide(const std::string& in, std::u16string* out);

}  // namespace zk::win32
