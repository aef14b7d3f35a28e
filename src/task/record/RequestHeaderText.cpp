/*
 * Checks header text by cutting it at each CRLF and testing every piece as a name, a colon and a
 * value.
 */
#include "task/record/RequestHeaderText.h"

namespace ZkTorvane {

namespace {

bool IsTokenCharacter(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    return std::u16string_view(u"!#$%&'*+-.^_`|~").find(c) != std::u16string_view::npos;
}

bool IsHeaderLine(std::u16string_view line) {
    const size_t colon = line.find(u':');
    if (colon == 0 || colon == std::u16string_view::npos) return false;
    for (char16_t c : line.substr(0, colon))
        if (!IsTokenCharacter(c)) return false;
    // The value may be empty: with the colon last, substr starts at the end of the line, which is
    // allowed.
    return IsSingleHeaderLine(line.substr(colon + 1));
}

}  // namespace

bool IsSingleHeaderLine(std::u16string_view text) {
    return text.find_first_of(u"\r\n") == std::u16string_view::npos;
}

bool IsRequestHeaderText(std::u16string_view text) {
    if (text.empty()) return true;
    for (;;) {
        const size_t end = text.find(u"\r\n");
        if (!IsHeaderLine(text.substr(0, end))) return false;
        if (end == std::u16string_view::npos) return true;
        // After a trailing CRLF the remaining text is empty, and the next pass refuses it for
        // having no colon.
        text.remove_prefix(end + 2);
    }
}

}  // namespace ZkTorvane
