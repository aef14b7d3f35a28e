// Text conversions between UTF-16 and UTF-8, code page 936 and the ANSI code page.
// A null text or a length of 0 clears the out string; the length counts input
// characters without a terminator. Any thread.
#pragma once

#include <cstddef>
#include <string>

namespace zk::win32 {

void WideToUtf8(const char16_t* text, size_t length, std::string* out);
void Utf8ToWide(const char* text, size_t length, std::u16string* out);
void WideToGbk(const char16_t* text, size_t length, std::string* out);
void GbkToWide(const char* text, size_t length, std::u16string* out);
void WideToAnsi(const char16_t* text, size_t length, std::string* out);
void AnsiToWide(const char* text, size_t length, std::u16string* out);

// Shorthands for whole strings.
std::string WideToUtf8(const std::u16string& text);
std::u16string Utf8ToWide(const std::string& text);
std::string WideToAnsi(const std::u16string& text);
std::u16string AnsiToWide(const std::string& text);

}  // namespace zk::win32
