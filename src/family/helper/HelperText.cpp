/*
 * Cleans up path ends and narrows wide text, each call working on its argument alone.
 */
#include "family/helper/HelperText.h"

#include "platform/text/Text.h"

namespace ZkTorvane {

std::u16string NormalizeTrailingBackslash(std::u16string_view path, bool withSeparator) {
    if (path.empty()) return {};
    const size_t last = path.find_last_not_of(u"/\\");
    // A path made only of separators finds no last character, so "///" becomes "/" with the flag
    // and "" without it.
    std::u16string result(last == std::u16string_view::npos ? std::u16string_view()
                                                            : path.substr(0, last + 1));
    if (withSeparator) result += u'/';
    return result;
}

std::optional<std::string> ConvertWideToAnsi(std::u16string_view text) {
    return os::ToCodePage(0, text);
}

}  // namespace ZkTorvane
