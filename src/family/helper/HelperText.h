// Small text forms the helpers hand to the engine: a folder path with exactly one
// trailing separator, and wide text in the ANSI code page. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ZkTorvane {

// With the flag, the path ends in exactly one "/": one is appended, or surplus
// trailing separators ("/" or "\") are cut to one. Without it, trailing
// separators are removed. An empty path stays empty.
std::u16string NormalizeTrailingBackslash(std::u16string_view path, bool withSeparator);

// The text in the ANSI code page (936, characters without a form there as "?");
// nullopt when the conversion is not available.
std::optional<std::string> ConvertWideToAnsi(std::u16string_view text);

}  // namespace ZkTorvane
