// Paths the engine makes from a task's folder and name. It writes only names
// that are one path component.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace te {

// Not empty, not "." or "..", and without '/', '\' or NUL.
bool IsOneComponent(std::u16string_view name);
// folder + '/' + name, with no second separator when folder ends in one.
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);
// The folder path lies in and its last component, trailing '/' dropped first:
// "/a/b/" and "/a/b" give {"/a", "b"}, "/b" {"/", "b"}, "b" {".", "b"}, "/" {"/", ""}.
std::pair<std::u16string, std::u16string> SplitPath(std::u16string_view path);

}  // namespace te
