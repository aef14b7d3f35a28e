/*
 * Decides whether a path may be deleted and which folder the delete has to stay in. Paths are
 * first brought into one canonical form, after which comparing string prefixes is enough to tell
 * what lies inside what. The disk is consulted only for symbolic links between the root and the
 * file. The result keeps root and remainder apart, and JoinRemovalPath puts them together again.
 */
#include "task/remove/RemovalPath.h"

#include <vector>

#include "platform/file/SymbolicLink.h"

namespace ZkTorvane {

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Splits on both separators: names come from Windows-era rows as well.
std::vector<std::u16string_view> Components(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    // Runs one step past the end so that the last component is closed like the others; "/a//b"
    // gives "a" and "b".
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i])) continue;
        if (i > start) parts.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    return parts;
}

}  // namespace

// "/a//./b\" becomes "/a/b".
std::optional<std::u16string> CanonicalRemovalPath(std::u16string_view path) {
    if (path.empty() || path.size() > kMaxRemovalPathLength || !IsSeparator(path[0]))
        return std::nullopt;
    if (path.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    std::u16string canonical;
    for (std::u16string_view part : Components(path)) {
        if (part == u".") continue;
        // Refused rather than resolved: behind a symbolic link, the parent on disk need not be the
        // parent in the text.
        if (part == u"..") return std::nullopt;
        canonical += u'/';
        canonical += part;
    }
    // Paths such as "/" or "/." leave no component and mean the root itself.
    if (canonical.empty()) canonical = u"/";
    return canonical;
}

bool IsSafeRelativeName(std::u16string_view name) {
    if (name.empty() || name.size() > kMaxRemovalPathLength || IsSeparator(name[0])) return false;
    if (name.find(u'\0') != std::u16string_view::npos) return false;
    for (std::u16string_view part : Components(name)) {
        // Only a whole component counts, so "a..b" passes while "a/../b" does not.
        if (part == u"..") return false;
    }
    return true;
}

namespace {

// "/a" for "/a" and "/" for "/": the prefix of everything strictly below it.
std::u16string BelowPrefix(const std::u16string& folder) {
    // Adding a separator to "/" would give "//", which no canonical path starts with.
    return folder == u"/" ? folder : folder + u'/';
}

// The prefix ends in a separator, so "/ab" is not taken to lie below "/a"; the folder itself fails
// as well.
bool StrictlyBelow(const std::u16string& path, const std::u16string& prefix) {
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::u16string RemovalTarget::Path() const { return JoinRemovalPath(root, relative); }

std::optional<RemovalTarget> TargetInsideFolder(std::u16string_view root,
                                                std::u16string_view folder,
                                                std::u16string_view path) {
    const auto top = CanonicalRemovalPath(root);
    const auto base = CanonicalRemovalPath(folder);
    const auto full = CanonicalRemovalPath(path);
    if (!top || !base || !full) return std::nullopt;
    const std::u16string topPrefix = BelowPrefix(*top);
    // The folder may be the root itself, but the path must lie strictly below the folder, so the
    // folder is never its own target.
    if (*base != *top && !StrictlyBelow(*base, topPrefix)) return std::nullopt;
    if (!StrictlyBelow(*full, BelowPrefix(*base))) return std::nullopt;
    // Every folder between root and the file must be a real folder.
    for (size_t at = full->find(u'/', topPrefix.size()); at != std::u16string::npos;
         at = full->find(u'/', at + 1)) {
        // For root "/s" and path "/s/t/f" the search starts at index 3, finds the separator at 4
        // and tests "/s/t". No separator follows "f", so the file itself is not tested.
        if (os::IsSymbolicLink(std::u16string_view(*full).substr(0, at))) return std::nullopt;
    }
    // Cutting off the prefix with its separator leaves a relative part without a leading one,
    // "t/f" in that example.
    return RemovalTarget{*top, full->substr(topPrefix.size())};
}

std::optional<std::u16string> PathInsideFolder(std::u16string_view folder,
                                               std::u16string_view path) {
    // With folder as its own root, the link check covers only what lies below folder.
    const auto target = TargetInsideFolder(folder, folder, path);
    if (!target) return std::nullopt;
    return target->Path();
}

std::u16string JoinRemovalPath(const std::u16string& folder, const std::u16string& name) {
    // Keeps the root "/" joined with "f" at "/f" instead of "//f".
    if (!folder.empty() && IsSeparator(folder.back())) return folder + name;
    return folder + u'/' + name;
}

}  // namespace ZkTorvane
