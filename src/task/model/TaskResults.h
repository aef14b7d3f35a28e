// Result codes of the task core's interfaces (the kernel's own failure range).
#pragma once

#include "platform/Result.h"

namespace ZkTorvane {

// The status detail has no owner task, or the task object is not loaded.
constexpr HRESULT kTaskObjectNotLoaded = static_cast<HRESULT>(0x84000017);
// An item index not below the list's count.
constexpr HRESULT kIndexOutOfRange = static_cast<HRESULT>(0x84010003);

}  // namespace ZkTorvane
