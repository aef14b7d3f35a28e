/*
 * Splits paths as plain text and asks the platform only for the program's and module's own paths.
 * The Get functions turn their pointer into a view and reduce it to FileNameOf or FolderOf; both
 * cut at LastSeparator, so a file name and its folder join back into the original path. Folder
 * results keep their trailing separator, so a name can be appended directly. The predicates judge
 * the characters alone and do not look at the disk.
 */
#include "foundation/PathUtil.h"

#include "platform/Module.h"
#include "platform/base/LastError.h"
#include "platform/text/Text.h"

namespace zk::win32 {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

size_t LastSeparator(std::u16string_view p) {
    // i stays one above the index it examines, so the unsigned counter can stop at 0 without
    // wrapping.
    for (size_t i = p.size(); i > 0; --i) {
        if (IsSeparator(p[i - 1])) return i - 1;
    }
    return std::u16string_view::npos;
}

std::u16string_view FileNameOf(std::u16string_view p) {
    const size_t sep = LastSeparator(p);
    return sep == std::u16string_view::npos ? p : p.substr(sep + 1);
}

void FolderOf(std::u16string* out, std::u16string_view p) {
    const size_t sep = LastSeparator(p);
    if (sep == std::u16string_view::npos) {
        out->clear();
        os::SetLastError(kBadPathArgument);
        return;
    }
    out->assign(p.substr(0, sep + 1));
}

// Used to find this module from an address of its own code.
void ModuleAnchor() {}

}  // namespace

bool IsSinglePathComponent(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    for (char16_t c : name) {
        // A counted view can hold a NUL, at which a reader of terminated strings would cut the
        // name short.
        if (IsSeparator(c) || c == 0) return false;
    }
    return true;
}

bool IsAbsoluteFolder(const char16_t* folder) { return folder && folder[0] == u'/'; }

bool HasParentStep(std::u16string_view path) {
    size_t start = 0;
    // Runs one step past the end so the last component is tested too: in "/a/.." the step at i = 5
    // compares the two characters from 3.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i])) continue;
        if (path.substr(start, i - start) == u"..") return true;
        start = i + 1;
    }
    return false;
}

bool IsUsableFolder(std::u16string_view folder) {
    return !folder.empty() && folder.front() == u'/' &&
           folder.find(u'\0') == std::u16string_view::npos && !HasParentStep(folder);
}

void GetFileName(std::u16string* out, const char16_t* path) {
    out->assign(FileNameOf(os::TextView(path)));
}

std::u16string_view FileStemOf(std::u16string_view path) {
    const std::u16string_view name = FileNameOf(path);
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? name : name.substr(0, dot);
}

std::u16string_view FileExtensionOf(std::u16string_view path) {
    const std::u16string_view name = FileNameOf(path);
    const size_t dot = name.rfind(u'.');
    // A trailing dot is fine here: for "name." the start equals the length, which substr answers
    // with an empty view.
    return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot + 1);
}

void GetFileNameWithoutExtension(std::u16string* out, const char16_t* path) {
    out->assign(FileStemOf(os::TextView(path)));
}

void GetFileExtension(std::u16string* out, const char16_t* path) {
    out->assign(FileExtensionOf(os::TextView(path)));
}

void GetFileFolder(std::u16string* out, const char16_t* path) {
    const std::u16string_view p = os::TextView(path);
    if (p.empty()) {
        out->clear();
        return;
    }
    FolderOf(out, p);
}

void GetParentFolder(std::u16string* out, const char16_t* path) {
    std::u16string_view p = os::TextView(path);
    if (p.empty()) {
        out->clear();
        return;
    }
    // Without this "/home/user/" would give itself instead of "/home/". A lone "/" becomes empty
    // and so ends in FolderOf's no-separator case.
    if (IsSeparator(p.back())) p.remove_suffix(1);
    FolderOf(out, p);
}

void GetExePath(std::u16string* out) { *out = os::GetExecutablePath(); }

void GetExeFolder(std::u16string* out) {
    const std::u16string exe = os::GetExecutablePath();
    if (exe.empty()) {
        out->clear();
        return;
    }
    GetParentFolder(out, exe.c_str());
}

void GetModulePath(std::u16string* out) {
    *out = os::GetModulePathOf(reinterpret_cast<const void*>(&ModuleAnchor));
}

void GetModuleFolder(std::u16string* out) {
    std::u16string path;
    GetModulePath(&path);
    if (path.empty()) {
        out->clear();
        return;
    }
    GetParentFolder(out, path.c_str());
}

}  // namespace zk::win32
