/*
 * Builds the play URL from a port, two numbers and a file name. The play id and file index are
 * joined by "&" and base64-encoded into a token, and of the name only the part after its last dot
 * is used. Nothing is checked here: a port or id of 0 gives a well-formed but useless URL, so the
 * caller tests them first.
 */
#include "task/fileop/PlayUrl.h"

#include "foundation/crypto/Base64.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

// Plain ranges do not depend on the locale, and a negative char, such as a UTF-8 byte above 127,
// simply falls outside them.
bool IsAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::u16string PercentEncode(std::u16string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string out;
    for (char c : os::ToUtf8(text)) {
        if (IsAsciiAlphanumeric(c)) {
            out.push_back(char16_t(c));
            continue;
        }
        // Unsigned before the shift, or a byte above 127 could give a negative index into kHex.
        // The byte 0xC3 yields 12 and 3, hence "%C3".
        const auto byte = static_cast<uint8_t>(c);
        out += {u'%', char16_t(kHex[byte >> 4]), char16_t(kHex[byte & 15])};
    }
    return out;
}

// Widens char by char, which is right only for ASCII such as digits and base64.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

std::u16string BuildPlayUrl(uint16_t port, uint64_t playId, uint32_t fileIndex,
                            std::u16string_view fileName) {
    std::string token;
    zk::win32::Base64EncodeString(std::to_string(playId) + "&" + std::to_string(fileIndex), &token);
    const size_t dot = fileName.rfind(u'.');
    const std::u16string_view extension =
        dot == std::u16string_view::npos ? std::u16string_view{} : fileName.substr(dot + 1);
    return u"http://127.0.0.1:" + Ascii(std::to_string(port)) + u"/" + Ascii(token) + u"." +
           PercentEncode(extension);
}

}  // namespace ZkTorvane
