// The one check of a text that goes into an engine request's header lines (a
// cookie, a header value): a CR or LF inside it would end its line and start
// a header of the caller's choosing. Any thread.
#pragma once

#include <string_view>

namespace ZkTorvane {

// True when text holds neither CR nor LF (a null text is empty).
bool IsSingleHeaderLine(std::u16string_view text);
inline bool IsSingleHeaderLine(const char16_t* text) {
    return !text || IsSingleHeaderLine(std::u16string_view(text));
}

}  // namespace ZkTorvane
