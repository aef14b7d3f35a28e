// Text conversions between UTF-16 and UTF-8, code page 936 and the ANSI code page.
// A null text or a length of 0 clears the out string; the length counts input
// characters without a terminator. Each answers false, with the out string cleared,
// when the system cannot convert through the code page; characters the code page
// lacks become '?' (to it) or U+FFFD (from it) and are no failure. Any thread.
#pragma once

#include <cstddef>
#include <string>

namespace zk::win32 {

bool WideToUtf8(const char16_t* text, size_t length, std::string* out);
bool Utf8ToWide(const char* text, size_t length, std::u16string* out);
bool WideToGbk(const char16_t* text, size_t length, std::string* out);
bool GbkToWide(const char* text, size_t length, std::u16string* out);
bool WideToAnsi(const char16_t* text, size_t length, std::string* out);
bool AnsiToWide(const char* text, size_t length, std::u16string* out);

// Shorthands for whole strings.
std::string WideToUtf8(const std::u16string& text);
std::u16string Utf8ToWide(const std::string& text);
std::string WideToAnsi(const std::u16string& text);
std::u16string AnsiToWide(const std::string& text);

}  // namespace zk::win32
