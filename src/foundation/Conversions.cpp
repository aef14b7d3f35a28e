#include "foundation/Conversions.h"

#include "platform/Text.h"

namespace zk::win32 {
namespace {

template <class In, class Out, class Convert>
void Run(const In* text, size_t length, Out* out, Convert convert) {
    if (!text || length == 0) {
        out->clear();
        return;
    }
    convert(std::basic_string_view<In>(text, length), out);
}

void ToPage(uint32_t codePage, std::u16string_view in, std::string* out) {
    if (auto converted = os::ToCodePage(codePage, in)) *out = std::move(*converted);
}

void FromPage(uint32_t codePage, std::string_view in, std::u16string* out) {
    if (auto converted = os::FromCodePage(codePage, in)) *out = std::move(*converted);
}

}  // namespace

void WideToUtf8(const char16_t* text, size_t length, std::string* out) {
    Run(text, length, out, [](std::u16string_view in, std::string* o) { *o = os::ToUtf8(in); });
}

void Utf8ToWide(const char* text, size_t length, std::u16string* out) {
    Run(text, length, out, [](std::string_view in, std::u16string* o) { *o = os::FromUtf8(in); });
}

void WideToGbk(const char16_t* text, size_t length, std::string* out) {
    Run(text, length, out,
        [](std::u16string_view in, std::string* o) { ToPage(os::kCodePageGbk, in, o); });
}

void GbkToWide(const char* text, size_t length, std::u16string* out) {
    Run(text, length, out,
        [](std::string_view in, std::u16string* o) { FromPage(os::kCodePageGbk, in, o); });
}

void WideToAnsi(const char16_t* text, size_t length, std::string* out) {
    Run(text, length, out,
        [](std::u16string_view in, std::string* o) { ToPage(os::kCodePageAnsi, in, o); });
}

void AnsiToWide(const char* text, size_t length, std::u16string* out) {
    Run(text, length, out,
        [](std::string_view in, std::u16string* o) { FromPage(os::kCodePageAnsi, in, o); });
}

std::string WideToUtf8(const std::u16string& text) {
    std::string out;
    WideToUtf8(text.data(), text.size(), &out);
    return out;
}

std::u16string Utf8ToWide(const std::string& text) {
    std::u16string out;
    Utf8ToWide(text.data(), text.size(), &out);
    return out;
}

std::string WideToAnsi(const std::u16string& text) {
    std::string out;
    WideToAnsi(text.data(), text.size(), &out);
    return out;
}

std::u16string AnsiToWide(const std::string& text) {
    std::u16string out;
    AnsiToWide(text.data(), text.size(), &out);
    return out;
}

}  // namespace zk::win32
