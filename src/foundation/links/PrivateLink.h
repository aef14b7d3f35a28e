// Private links: an ordinary download URL wrapped into one opaque token,
// "valdrun://" + base64("AA" + URL + "ZZ"). Narrow texts are in the ANSI code
// page; the wide forms convert at the edges. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace zk::win32 {

constexpr char kPrivateLinkPrefix[] = "valdrun://";

// True when the text is longer than the prefix and begins with it (ignoring
// case); false for null or empty text.
bool IsPrivateLink(const char* text);

// "valdrun://" + base64("AA" + url + "ZZ"). A null or empty url gives the empty
// string and sets the last error to kBadPathArgument.
void MakePrivateLink(std::string* out, const char* url);
// MakePrivateLink widened from the ANSI code page; empty for a null or empty url.
void MakePrivateLinkWide(std::u16string* out, const char* url);

// The URL inside a private link: the body after the prefix loses one trailing
// "/", "%2B", "%3D" and "%2F" (any case) become "+", "=" and "/", and it is
// base64-decoded. The decoded bytes must begin with "AA". A "ZZ" at the end (or
// followed by one stray byte) is dropped and the rest percent-decoded
// (PercentDecodePrintable); without the marker the rest is the result unchanged.
// Empty for a text that is no private link, invalid base64 or a missing "AA".
void ParsePrivateLink(std::string* out, const char* link);
// ParsePrivateLink of the link narrowed to the ANSI code page; empty for null or
// empty input.
void ParsePrivateLinkWide(std::string* out, const char16_t* link);

// Replaces every occurrence of pattern, scanning left to right and resuming after
// each replacement; ignoreCase compares ASCII letters without case. A null text,
// pattern or replacement gives the empty string; an empty pattern the text itself.
void ReplaceAll(std::string* out, const char* text, const char* pattern, const char* replacement,
                bool ignoreCase);
// Codes 32 to 126.
bool IsPrintableAscii(char c);
// "0"-"9", "a"-"f", "A"-"F".
bool IsHexDigit(char c);
// Each "%" followed by two hexadecimal digits becomes that character when its code
// is printable; everything else, a "%" among the last two characters included,
// is copied unchanged.
std::string PercentDecodePrintable(std::string_view text);

}  // namespace zk::win32
