// Reading texts that engine queries write into fixed buffers. The engine is
// outside the kernel: a reported length is checked against the buffer, and a
// full buffer carries no terminator. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ZkTorvane {

// The first `length` characters of a buffer of `capacity` characters into *pOut;
// false (*pOut cleared) when the length is above the capacity. Nothing is
// written to the buffer.
bool TakeEngineText(const char16_t* buffer, uint32_t capacity, uint32_t length,
                    std::u16string* pOut);

}  // namespace ZkTorvane
