// The process-protect record retry against an engine whose counts and records
// come from the input: the room a query gets is all it may write, and no count
// the engine answers makes the retry read past it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/ProtectRecordQuery.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    uint32_t Take32() {
        uint32_t value = 0;
        const size_t n = size < 4 ? size : 4;
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

template <class Record>
void Run(Input input) {
    std::vector<Record> out;
    ZkTorvane::QueryProtectRecords<Record>(
        [&](uint32_t* count, Record* buffer) {
            const uint32_t room = *count;
            const int32_t answer = (input.Take32() & 1) ? ZkTorvane::kEngineRoomTooSmall : 0;
            const uint32_t written = input.Take32();
            // The engine fills what the room holds with the input's bytes.
            const size_t bytes = std::min<size_t>(input.size, size_t(room) * sizeof(Record));
            if (bytes) std::memcpy(buffer, input.data, bytes);
            *count = written;
            return answer;
        },
        &out);
    if (out.size() > ZkTorvane::kProtectRecordMaxRoom) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Input input{data + 1, size - 1};
    if (data[0] & 1)
        Run<te_protect_flow_record>(input);
    else
        Run<te_protect_record>(input);
    return 0;
}
