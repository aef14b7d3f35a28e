/*
 * Turns a download URL into a private link and back. Making a link puts the URL between two
 * markers, base64-encodes the whole and adds the prefix; parsing undoes the link-level escapes,
 * decodes, checks the opening marker and strips the closing one. The wide forms convert the text
 * and leave the work to the narrow ones. The narrow functions with an output string clear it
 * before reading their input, so the input must not point into that string.
 */
#include "foundation/links/PrivateLink.h"

#include <cstring>

#include "foundation/Conversions.h"
#include "foundation/PathUtil.h"
#include "foundation/crypto/Base64.h"
#include "platform/base/LastError.h"
#include "platform/text/Text.h"

namespace zk::win32 {
namespace {

constexpr std::string_view kPrefix = kPrivateLinkPrefix;
constexpr std::string_view kOpenMarker = "AA";
constexpr std::string_view kCloseMarker = "ZZ";

bool EqualAt(std::string_view text, size_t at, std::string_view pattern, bool ignoreCase) {
    // Needs at <= text.size(); otherwise the unsigned subtraction wraps.
    if (text.size() - at < pattern.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char a = text[at + i];
        const char b = pattern[i];
        if (ignoreCase ? os::ToLowerAscii(a) != os::ToLowerAscii(b) : a != b) return false;
    }
    return true;
}

// Expects a character that IsHexDigit has accepted: what is no digit or small letter is taken for
// "A" to "F", so 'C' gives 67 - 65 + 10 = 12.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

bool IsPrivateLink(const char* text) {
    if (!text) return false;
    const std::string_view t(text);
    return t.size() > kPrefix.size() && EqualAt(t, 0, kPrefix, true);
}

void MakePrivateLink(std::string* out, const char* url) {
    out->clear();
    if (!url || !*url) {
        os::SetLastError(kBadPathArgument);
        return;
    }
    std::string payload;
    payload.reserve(std::strlen(url) + 4);
    payload.append(kOpenMarker).append(url).append(kCloseMarker);
    std::string encoded;
    if (!Base64EncodeString(payload, &encoded)) return;
    out->assign(kPrefix).append(encoded);
}

void MakePrivateLinkWide(std::u16string* out, const char* url) {
    std::string link;
    MakePrivateLink(&link, url);
    AnsiToWide(link.data(), link.size(), out);
}

void ParsePrivateLink(std::string* out, const char* link) {
    out->clear();
    if (!IsPrivateLink(link)) return;
    std::string body(link + kPrefix.size());
    // Removed before the escapes are undone, so a "%2F" at the end stays part of the base64 text.
    if (!body.empty() && body.back() == '/') body.pop_back();
    std::string unescaped;
    // The two strings take turns as source and target because ReplaceAll clears its output before
    // reading the text.
    ReplaceAll(&unescaped, body.c_str(), "%2B", "+", true);
    ReplaceAll(&body, unescaped.c_str(), "%3D", "=", true);
    ReplaceAll(&unescaped, body.c_str(), "%2F", "/", true);

    std::string decoded;
    if (!Base64DecodeString(unescaped, &decoded)) return;
    if (!StartsWith(decoded, kOpenMarker)) return;
    std::string_view rest = std::string_view(decoded).substr(kOpenMarker.size());
    // The exact ending is tested first to keep a URL that itself ends in Z: "aZ" arrives as "aZZZ"
    // and gives "aZ", while the stray-byte test would cut it to "a".
    if (EndsWith(rest, kCloseMarker)) {
        *out = PercentDecodePrintable(rest.substr(0, rest.size() - kCloseMarker.size()));
    } else if (rest.size() >= 3 && rest.substr(rest.size() - 3, 2) == kCloseMarker) {
        // One stray byte after the marker.
        *out = PercentDecodePrintable(rest.substr(0, rest.size() - 3));
    } else {
        out->assign(rest);
    }
}

void ParsePrivateLinkWide(std::string* out, const char16_t* link) {
    out->clear();
    if (!link || !*link) return;
    std::string narrow;
    WideToAnsi(link, os::StringLength(link), &narrow);
    ParsePrivateLink(out, narrow.c_str());
}

void ReplaceAll(std::string* out, const char* text, const char* pattern, const char* replacement,
                bool ignoreCase) {
    out->clear();
    if (!text || !pattern || !replacement) return;
    const std::string_view t(text);
    const std::string_view p(pattern);
    // An empty pattern would match without advancing i, and the loop would never end.
    if (p.empty()) {
        out->assign(t);
        return;
    }
    out->reserve(t.size());
    size_t i = 0;
    while (i < t.size()) {
        if (EqualAt(t, i, p, ignoreCase)) {
            out->append(replacement);
            i += p.size();
        } else {
            out->push_back(t[i++]);
        }
    }
}

bool IsPrintableAscii(char c) { return c >= 32 && c <= 126; }

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string PercentDecodePrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Decoded characters are not scanned again: "%2541" becomes "%41" and stays so.
        if (text[i] == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) &&
            IsHexDigit(text[i + 2])) {
            const char c = static_cast<char>(HexValue(text[i + 1]) << 4 | HexValue(text[i + 2]));
            // For a code outside the range the "%" is copied below and its two digits follow as
            // plain text.
            if (IsPrintableAscii(c)) {
                out.push_back(c);
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace zk::win32
