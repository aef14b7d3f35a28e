// The record retry of the process-protect queries: a first query with room for
// 10 records; when the engine answers that the room was too small (-4) with the
// count it needs, one more query with that room. The count comes from the
// engine, so the room is capped and never more records are taken than the room
// holds. Interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "transfer_engine.h"

namespace ZkTorvane {

// The engine's answer when the room given to a list query was too small.
inline constexpr int32_t kEngineRoomTooSmall = -4;
// The first room, and the most records a retry asks room for.
inline constexpr uint32_t kProtectRecordFirstRoom = 10;
inline constexpr uint32_t kProtectRecordMaxRoom = 4096;

// query (in/out count, records) is one engine query. Answers the engine's final
// answer; on 0, *pRecords holds min(room, count written) records. A second -4
// answers -4 with no records.
template <class Record>
int32_t QueryProtectRecords(const std::function<int32_t(uint32_t*, Record*)>& query,
                            std::vector<Record>* pRecords) {
    pRecords->clear();
    uint32_t room = kProtectRecordFirstRoom;
    std::vector<Record> buffer(room);
    uint32_t count = room;
    int32_t answer = query(&count, buffer.data());
    if (answer == kEngineRoomTooSmall) {
        room = count < kProtectRecordMaxRoom ? count : kProtectRecordMaxRoom;
        buffer.assign(room > 0 ? room : 1, Record{});
        count = room;
        answer = query(&count, buffer.data());
    }
    if (answer != 0) return answer;
    buffer.resize(count < room ? count : room);
    *pRecords = std::move(buffer);
    return 0;
}

}  // namespace ZkTorvane
