// Loads arbitrary bytes as an OptionalChannelDataSize blob from the database, then
// checks that saving and loading again give the same table.
#include <cstdlib>

#include "task/bytes/ResourceByteCounts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZkTorvane::CResourceByteCounts counts;
    counts.LoadOptionalChannelDataSize({data, size});
    const std::vector<uint8_t> saved = counts.SaveOptionalChannelDataSize();
    ZkTorvane::CResourceByteCounts again;
    again.LoadOptionalChannelDataSize(saved);
    if (again.SaveOptionalChannelDataSize() != saved) std::abort();
    return 0;
}
