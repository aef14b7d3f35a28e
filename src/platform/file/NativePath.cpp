/*
 * Converts a path with ToNativePath and records a refusal as the last error, so callers can just
 * return.
 */
#include "platform/file/NativePath.h"

#include "platform/base/LastError.h"
#include "platform/text/Text.h"

namespace os {

std::optional<std::string> NativePathOrFail(std::u16string_view path) {
    std::optional<std::string> native = ToNativePath(path);
    if (!native) SetLastError(kErrorInvalidName);
    return native;
}

}  // namespace os
