// Copies one regular file to a new path, as CopyFileW with "fail if exists"
// does. Any thread.
#pragma once

#include <string_view>

namespace os {

// True when `to` was created with the bytes of `from`. False with os::LastError
// when `to` exists (80), `from` is missing (2, 3) or not a regular file (5), or a
// read or write fails; a partly written copy is removed again.
bool CopyFileNoReplace(std::u16string_view from, std::u16string_view to);

}  // namespace os
