// Whether a path names a symbolic link itself. The deletion code asks before it
// steps into a folder, so that no link ever leads a delete out of its folder.
// Any thread.
#pragma once

#include <string_view>

namespace os {

// True when the last component of the path is a symbolic link (not followed);
// false for anything else, a missing path or one with a NUL.
bool IsSymbolicLink(std::u16string_view path);
// Makes link name target; false with the last error set when it cannot.
bool CreateSymbolicLink(std::u16string_view target, std::u16string_view link);

}  // namespace os
