// UTF-16 text and conversions to UTF-8 and to code pages (iconv). The "ANSI"
// code page is 936, as under the thread locale 2052 the kernel runs with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

constexpr uint32_t kCodePageUtf8 = 65001;
constexpr uint32_t kCodePageGbk = 936;
constexpr uint32_t kCodePageAnsi = kCodePageGbk;
constexpr uint32_t kCpAcp = 0;  // the ANSI code page, as a code page argument

// Ill-formed input (lone surrogates, bad UTF-8) becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// Names of the file system. Native names need not be UTF-8: each byte that does not
// decode stands as a lone surrogate U+DC80-U+DCFF, so every name on disk comes back
// to the same bytes. nullopt for a path no native name matches: an embedded NUL, a
// lone surrogate outside that range, or escapes that would spell decodable bytes.
std::optional<std::string> ToNativePath(std::u16string_view path);
std::u16string FromNativePath(std::string_view path);

// Conversions through a code page (0 = ANSI, 65001 = UTF-8, 936, 1252, 950, ...).
// nullopt when the code page is unknown; unconvertible characters become '?'
// (to a code page) or U+FFFD (from it).
std::optional<std::string> ToCodePage(uint32_t codePage, std::u16string_view text);
std::optional<std::u16string> FromCodePage(uint32_t codePage, std::string_view text);
// Test control: while hidden, the iconv code pages fail as on a system that lacks
// their converters. Any thread.
void HideCodePagesForTesting(bool hidden);

// Length of a null-terminated UTF-16 string; 0 for null.
size_t StringLength(const char16_t* text);
// The null-terminated UTF-16 string as a view; empty for null.
inline std::u16string_view TextView(const char16_t* text) { return {text, StringLength(text)}; }

// The pieces of text between separators; empty pieces only with keepEmpty.
std::vector<std::u16string_view> SplitText(std::u16string_view text, char16_t separator,
                                           bool keepEmpty = false);

// ASCII-only case folding, as the kernel's comparisons of names and schemes need.
char16_t ToLowerAscii(char16_t c);
// A copy of text with A to Z lower-cased (ToLowerAscii), every other character kept.
std::u16string ToLowerWString(std::u16string_view text);
bool EqualsIgnoreCaseAscii(std::u16string_view a, std::u16string_view b);

}  // namespace os
