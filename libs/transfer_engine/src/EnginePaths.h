// Paths the engine makes from a task's folder and name. It writes only names
// that are one path component.
#pragma once

#include <string>
#include <string_view>

namespace te {

// Not empty, not "." or "..", and without '/', '\' or NUL.
bool IsOneComponent(std::u16string_view name);
// folder + '/' + name, with no second separator when folder ends in one.
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);

}  // namespace te
