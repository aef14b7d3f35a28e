// The native form of a path for the platform's own system calls. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os {

// The bytes of the path (see ToNativePath), or nullopt with last error 123 when no
// native name matches it: a NUL would otherwise cut the path short and name another file.
std::optional<std::string> NativePathOrFail(std::u16string_view path);

}  // namespace os
