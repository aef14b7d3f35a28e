// The UserData column of a task: the exact bytes of the extra's data object,
// saved under option 1 and format 2 and loaded back under the same two, so
// that the tree comes back equal. Interface thread.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/data/DataObject.h"

namespace ZkTorvane {

// A new data object holding the tree of bytes in *pData: 0 when it loaded;
// otherwise the data library's error, with *pData the object as the failed load
// left it (empty when the library is not loaded).
uint32_t LoadTaskUserData(std::span<const uint8_t> bytes, CDataObjectRef* pData);

}  // namespace ZkTorvane
