// The process environment, for settings the system inherits from its session
// (proxy variables). Any thread, as long as nothing changes the environment.
#pragma once

#include <optional>
#include <string>

namespace os {

// The value of a variable (bytes as the environment holds them, normally UTF-8);
// nullopt when it is not set.
std::optional<std::string> GetEnvironmentVariable(const char* name);

}  // namespace os
