// The checks of texts that go into an engine request's header lines: one line
// (a cookie, a header value), where a CR or LF would end its line and start a
// header of the caller's choosing, and a task's extra request headers, where
// a stray line break would also end the headers early. Any thread.
#pragma once

#include <string_view>

namespace ZkTorvane {

// True when text holds neither CR nor LF (a null text is empty).
bool IsSingleHeaderLine(std::u16string_view text);
inline bool IsSingleHeaderLine(const char16_t* text) {
    return !text || IsSingleHeaderLine(std::u16string_view(text));
}

// True when the text is empty or "Name: value" lines joined by CRLF: each name
// an HTTP token (letters, digits and !#$%&'*+-.^_`|~), each value a single
// header line, no empty line and no line break but the joining CRLFs (a folded
// line, which starts with a space, has no name).
bool IsRequestHeaderText(std::u16string_view text);

}  // namespace ZkTorvane
