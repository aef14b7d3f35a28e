/*
 * Wraps getenv and setenv, stopping null arguments before the C library sees them and copying
 * values out so callers hold no pointer into the environment.
 */
#include "platform/Environment.h"

#include <cstdlib>
#include <cstring>

namespace os {

std::optional<std::string> GetEnvironmentVariable(const char* name) {
    if (!name) return std::nullopt;
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

bool SetEnvironmentVariable(const char* name, const char* value) {
    if (!name || !*name || std::strchr(name, '=') || !value) return false;
    return setenv(name, value, 1) == 0;
}

}  // namespace os
