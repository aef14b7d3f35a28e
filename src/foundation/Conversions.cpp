/*
 * Converts text through one template that settles empty input and failure the same way for every
 * encoding pair; each pointer-and-length function supplies just the conversion step. The
 * whole-string overloads call those functions and drop the bool, so a failure there looks like an
 * empty result.
 */
#include "foundation/Conversions.h"

#include <optional>

#include "platform/text/Text.h"

namespace zk::win32 {
namespace {

// convert gets a non-empty view and returns an optional, where no value means failure. Null or
// empty text succeeds without calling it, so a null pointer with length 5 answers true. *out keeps
// its old text until convert has returned.
template <class In, class Out, class Convert>
bool Run(const In* text, size_t length, Out* out, Convert convert) {
    if (!text || length == 0) {
        out->clear();
        return true;
    }
    auto converted = convert(std::basic_string_view<In>(text, length));
    if (!converted) {
        out->clear();
        return false;
    }
    *out = std::move(*converted);
    return true;
}

}  // namespace

bool WideToUtf8(const char16_t* text, size_t length, std::string* out) {
    // The optional built here always holds a value, so the UTF-8 directions cannot answer false,
    // unlike the code page ones, whose own optional is passed through.
    return Run(text, length, out,
               [](std::u16string_view in) { return std::optional(os::ToUtf8(in)); });
}

bool Utf8ToWide(const char* text, size_t length, std::u16string* out) {
    return Run(text, length, out,
               [](std::string_view in) { return std::optional(os::FromUtf8(in)); });
}

bool WideToGbk(const char16_t* text, size_t length, std::string* out) {
    return Run(text, length, out,
               [](std::u16string_view in) { return os::ToCodePage(os::kCodePageGbk, in); });
}

bool GbkToWide(const char* text, size_t length, std::u16string* out) {
    return Run(text, length, out,
               [](std::string_view in) { return os::FromCodePage(os::kCodePageGbk, in); });
}

bool WideToAnsi(const char16_t* text, size_t length, std::string* out) {
    return Run(text, length, out,
               [](std::u16string_view in) { return os::ToCodePage(os::kCodePageAnsi, in); });
}

bool AnsiToWide(const char* text, size_t length, std::u16string* out) {
    return Run(text, length, out,
               [](std::string_view in) { return os::FromCodePage(os::kCodePageAnsi, in); });
}

std::string WideToUtf8(const std::u16string& text) {
    std::string out;
    // Passing the size keeps embedded zero characters, which a terminator search would cut off.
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
    // The bool is dropped here: a caller who must tell a failed conversion from empty text needs
    // the three-argument form.
    WideToAnsi(text.data(), text.size(), &out);
    return out;
}

std::u16string AnsiToWide(const std::string& text) {
    std::u16string out;
    AnsiToWide(text.data(), text.size(), &out);
    return out;
}

}  // namespace zk::win32
