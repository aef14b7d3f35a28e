// The process environment, for settings the system inherits from its session
// (proxy variables). Any thread, as long as nothing changes the environment.
#pragma once

#include <optional>
#include <string>

namespace os {

// The value of a variable (bytes as the environment holds them, normally UTF-8);
// nullopt when it is not set.
std::optional<std::string> GetEnvironmentVariable(const char* name);
// Sets the variable for this process and the programs it starts; false for an
// empty name, a name with "=", or when the environment cannot grow. Only while
// no other thread reads the environment.
bool SetEnvironmentVariable(const char* name, const char* value);

}  // namespace os
