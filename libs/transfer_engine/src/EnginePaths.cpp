/*
 * Builds and takes apart UTF-16 paths by their text alone, without asking the disk: a name is
 * tested as a single component, joined to a folder, or cut off a path at its last slash.
 */
#include "EnginePaths.h"

namespace te {

bool IsOneComponent(std::u16string_view name) {
    // The length 3 is spelled out because the NUL would otherwise end the set of searched
    // characters.
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(std::u16string_view(u"/\\\0", 3)) == std::u16string_view::npos;
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
    return path + std::u16string(name);
}

std::pair<std::u16string, std::u16string> SplitPath(std::u16string_view path) {
    while (path.size() > 1 && path.back() == u'/') path.remove_suffix(1);
    const size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string_view::npos) return {u".", std::u16string(path)};
    // A slash at index 0 is the root itself and is kept, or "/b" would get an empty folder.
    const std::u16string_view folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
    return {std::u16string(folder), std::u16string(path.substr(slash + 1))};
}

}  // namespace te
