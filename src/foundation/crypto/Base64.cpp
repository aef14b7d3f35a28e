/*
 * Converts between bytes and Base64 text. The two buffer forms work out the length they need
 * before they write, and report it when the buffer is null or too small. The string forms go
 * through RunString, which guesses a size, calls the buffer form and trims the result to the
 * length it reports. Decoding makes two passes over the text, so invalid input is refused before
 * any byte is written.
 */
#include "foundation/crypto/Base64.h"

#include <limits>

#include "foundation/Conversions.h"

namespace zk::win32 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both markers lie outside 0 to 63, so they cannot be mistaken for the value of an alphabet
// character.
constexpr uint8_t kInvalid = 127;
constexpr uint8_t kPad = 64;

// The reverse of kAlphabet, built at compile time. Every entry starts as invalid, so a character
// that is not set afterwards is refused. It covers 0 to 127 only; a larger byte must be turned
// away before the look-up.
struct DecodeMap {
    uint8_t value[128];
    constexpr DecodeMap() : value{} {
        for (auto& v : value) v = kInvalid;
        for (uint8_t i = 0; i < 64; ++i) value[static_cast<uint8_t>(kAlphabet[i])] = i;
        value[static_cast<uint8_t>('=')] = kPad;
    }
};
constexpr DecodeMap kDecode;

// In a CR LF pair the CR is skipped here because of the LF after it, and the LF is skipped on its
// own turn. A CR without an LF is not skipped, and the decoder then refuses it as invalid.
bool IsSkippedLineBreak(const uint8_t* source, size_t length, size_t i) {
    if (source[i] == '\n') return true;
    return source[i] == '\r' && i + 1 < length && source[i + 1] == '\n';
}

// The buffer forms retried once with the length they ask for.
template <class Codec>
bool RunString(const std::string& in, std::string* out, size_t guess, Codec codec) {
    // The input and output must be different strings, since the output is emptied before the input
    // is read.
    out->clear();
    if (in.empty()) return false;
    const auto* source = reinterpret_cast<const uint8_t*>(in.data());
    std::string buffer(guess, '\0');
    size_t length = buffer.size();
    int rc = codec(reinterpret_cast<uint8_t*>(buffer.data()), &length, source, in.size());
    if (rc == kBase64BufferTooSmall && length > buffer.size()) {
        buffer.assign(length, '\0');
        rc = codec(reinterpret_cast<uint8_t*>(buffer.data()), &length, source, in.size());
    }
    if (rc != 0 || length > buffer.size()) return false;
    buffer.resize(length);
    *out = std::move(buffer);
    return true;
}

}  // namespace

int Base64Encode(uint8_t* out, size_t* pLength, const uint8_t* source, size_t sourceLength) {
    if (!pLength || !source || sourceLength == 0) return kBase64BufferTooSmall;
    // Rounds up without adding to sourceLength, which could wrap. Four bytes give 1 + 1 = 2
    // groups, so 9 bytes are needed with the NUL.
    const size_t groups = sourceLength / 3 + (sourceLength % 3 != 0);
    // Keeps groups * 4 + 1 within size_t.
    if (groups > (std::numeric_limits<size_t>::max() - 1) / 4) {
        *pLength = std::numeric_limits<size_t>::max();
        return kBase64BufferTooSmall;
    }
    const size_t needed = groups * 4 + 1;
    if (!out || *pLength < needed) {
        *pLength = needed;
        return kBase64BufferTooSmall;
    }
    uint8_t* p = out;
    size_t i = 0;
    for (; i + 3 <= sourceLength; i += 3) {
        // Three bytes make 24 bits, read as four 6-bit indexes from the top. "foo" is 0x666F6F,
        // whose first index is 25, the letter 'Z'.
        const uint32_t x = uint32_t{source[i]} << 16 | uint32_t{source[i + 1]} << 8 | source[i + 2];
        *p++ = kAlphabet[x >> 18 & 0x3F];
        *p++ = kAlphabet[x >> 12 & 0x3F];
        *p++ = kAlphabet[x >> 6 & 0x3F];
        *p++ = kAlphabet[x & 0x3F];
    }
    // One or two bytes remain, and the missing low bits count as zero. "f" gives the indexes 25
    // and 32, hence "Zg==".
    if (i < sourceLength) {
        const bool two = i + 1 < sourceLength;
        const uint32_t x = uint32_t{source[i]} << 16 | (two ? uint32_t{source[i + 1]} << 8 : 0);
        *p++ = kAlphabet[x >> 18 & 0x3F];
        *p++ = kAlphabet[x >> 12 & 0x3F];
        *p++ = two ? kAlphabet[x >> 6 & 0x3F] : '=';
        *p++ = '=';
    }
    *p = '\0';
    *pLength = static_cast<size_t>(p - out);
    return 0;
}

int Base64Decode(uint8_t* out, size_t* pLength, const uint8_t* source, size_t sourceLength) {
    if (!pLength || !source || sourceLength == 0) return kBase64InvalidCharacter;
    // First pass: validate and count the characters that carry data or padding.
    size_t characters = 0;
    int padding = 0;
    for (size_t i = 0; i < sourceLength; ++i) {
        if (IsSkippedLineBreak(source, sourceLength, i)) continue;
        const uint8_t c = source[i];
        // The range test must come first, because the table has only 128 entries.
        if (c > 127 || kDecode.value[c] == kInvalid) return kBase64InvalidCharacter;
        if (kDecode.value[c] == kPad) {
            if (++padding > 2) return kBase64InvalidCharacter;
        } else if (padding != 0) {
            return kBase64InvalidCharacter;
        }
        ++characters;
    }
    if (characters == 0) {
        *pLength = 0;
        return 0;
    }
    // (6 * characters + 7) / 8 without overflow.
    const size_t needed = characters / 8 * 6 + (characters % 8 * 6 + 7) / 8;
    if (!out || *pLength < needed) {
        *pLength = needed;
        return kBase64BufferTooSmall;
    }
    // Second pass: every complete group of four gives 3 bytes less one per "=".
    uint8_t* p = out;
    // Never reset between groups: four shifts of 6 push the older bits above the low 24, and the
    // casts below drop them.
    uint32_t x = 0;
    int inGroup = 0;
    // Needs no reset per group either, since the first pass let no data follow an "=".
    int dataBytes = 3;
    for (size_t i = 0; i < sourceLength; ++i) {
        const uint8_t c = source[i];
        // A lone CR was refused in the first pass, so any CR here belongs to a pair.
        if (c == '\r' || c == '\n') continue;
        const uint8_t v = kDecode.value[c];
        if (v == kPad) --dataBytes;
        // The pad value 64 masks to 0, so "=" shifts in zero bits. In "Zm8=" it also lowers
        // dataBytes to 2, and two bytes come out.
        x = x << 6 | (v & 0x3F);
        if (++inGroup == 4) {
            inGroup = 0;
            if (dataBytes > 0) *p++ = static_cast<uint8_t>(x >> 16);
            if (dataBytes > 1) *p++ = static_cast<uint8_t>(x >> 8);
            if (dataBytes > 2) *p++ = static_cast<uint8_t>(x);
        }
    }
    *pLength = static_cast<size_t>(p - out);
    return 0;
}

bool Base64EncodeString(const std::string& in, std::string* out) {
    // Never below the encoder's need: 4 bytes give 4 + 5 = 9, exactly two groups and the NUL.
    return RunString(in, out, in.size() / 3 * 4 + 5, Base64Encode);
}

bool Base64DecodeString(const std::string& in, std::string* out) {
    return RunString(in, out, in.size() / 4 * 3 + 3, Base64Decode);
}

bool Base64EncodeToWide(const std::string& in, std::u16string* out) {
    std::string text;
    if (!Base64EncodeString(in, &text)) {
        // The failed call cleared only the local text, so the caller's string is cleared here.
        out->clear();
        return false;
    }
    // Base64 text is ASCII, which code page 936 leaves as it is.
    GbkToWide(text.data(), text.size(), out);
    return true;
}

}  // namespace zk::win32
