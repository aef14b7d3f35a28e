// The system's random bytes.
#pragma once

#include <cstddef>

namespace os {

// Fills buffer with size random bytes; false when the system source fails.
bool RandomBytes(void* buffer, size_t size);

}  // namespace os
