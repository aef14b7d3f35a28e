// The one check every family makes of a new task's save folder and name.
#pragma once

#include <string_view>

#include "platform/Result.h"

namespace ZkTorvane {

// S_OK when folder starts at the root and holds no NUL (the engine writes the
// task's files there, so it must not depend on the working directory) and name
// is empty (the task names itself) or one path component (it may only name a
// file inside folder); E_INVALIDARG otherwise. Any thread.
[[nodiscard]] HRESULT CheckCreationFolderAndName(std::u16string_view folder,
                                                 std::u16string_view name);

}  // namespace ZkTorvane
