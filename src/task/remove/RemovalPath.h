// The checks every path a task file remover deletes goes through. Paths come from
// database rows, engine lists and task objects, none of which the remover trusts:
// a path is put in canonical form and deleted only inside the folder it belongs
// to. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ZkTorvane {

// Longest path the removers act on, as the engine's folder fields allow.
constexpr size_t kMaxRemovalPathLength = 1024;

// The lexical canonical form of an absolute path: "/" separators, no empty or "."
// components, no trailing separator. nullopt for a relative path, a ".."
// component, a NUL or a path over kMaxRemovalPathLength.
std::optional<std::u16string> CanonicalRemovalPath(std::u16string_view path);

// True for a name that may be joined below a folder: not empty, not absolute, no
// ".." component, no NUL, at most kMaxRemovalPathLength characters.
bool IsSafeRelativeName(std::u16string_view name);

// The canonical form of path when it lies strictly inside folder and no folder
// on the way below folder is a symbolic link; nullopt otherwise.
std::optional<std::u16string> PathInsideFolder(std::u16string_view folder,
                                               std::u16string_view path);

// A path to delete, split at the folder the delete may not leave: root is the
// folder as the task names it (its save folder, say), relative the part below it,
// whose every component the delete opens without following a link.
struct RemovalTarget {
    std::u16string root;
    std::u16string relative;

    std::u16string Path() const;
    bool operator==(const RemovalTarget&) const = default;
};

// The target of path when it lies strictly inside folder, folder is root or lies
// below it, and no component between root and the file is a symbolic link now
// (the file itself may be one: deleting it removes the link). Checking from root
// down, not from folder down, refuses a link in place of a task's own data folder.
// nullopt otherwise.
std::optional<RemovalTarget> TargetInsideFolder(std::u16string_view root,
                                                std::u16string_view folder,
                                                std::u16string_view path);

// folder + "/" + name unless folder already ends in "/" or "\".
std::u16string JoinRemovalPath(const std::u16string& folder, const std::u16string& name);

}  // namespace ZkTorvane
