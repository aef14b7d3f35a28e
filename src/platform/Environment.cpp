#include "platform/Environment.h"

#include <cstdlib>

namespace os {

std::optional<std::string> GetEnvironmentVariable(const char* name) {
    if (!name) return std::nullopt;
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace os
