/*
 * Loads shared libraries, looks up their symbols and maps an address back to the file it came
 * from. A failed load leaves a numeric last error and a per-thread text.
 */
#include "platform/Module.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "platform/file/NativePath.h"
#include "platform/text/Text.h"

namespace os {
namespace {
thread_local std::string t_loadError;
}

HMODULE LoadLibrary(std::u16string_view absolutePath) {
    // Given a name without a slash, dlopen would search the library path instead of opening one
    // known file.
    if (absolutePath.empty() || absolutePath[0] != u'/') {
        t_loadError = "not an absolute path";
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    const auto path = NativePathOrFail(absolutePath);
    if (!path) {
        t_loadError = "not a valid file name";
        return nullptr;
    }
    HMODULE module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) return module;
    const char* text = ::dlerror();
    t_loadError = text ? text : "";
    // A file that exists but lacks a dependency also ends up as kErrorBadExeFormat; the text tells
    // the cases apart.
    SetLastError(FileExists(absolutePath) ? kErrorBadExeFormat : kErrorFileNotFound);
    return nullptr;
}

void* GetProcAddress(HMODULE module, const char* name) {
    // A null handle is RTLD_DEFAULT to dlsym, which would search the global scope instead of
    // failing.
    if (!module || !name) return nullptr;
    return ::dlsym(module, name);
}

std::string LastLoadErrorText() { return t_loadError; }

std::u16string GetModulePathOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
    // For the program itself the loader only knows argv[0], which may be relative
    // to another folder or a bare name found on PATH.
    if (!map || !map->l_name || map->l_name[0] == '\0') return GetExecutablePath();
    return AbsolutePath(FromNativePath(map->l_name));
}

std::u16string GetExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    // readlink adds no terminator, so the length comes from n.
    return FromNativePath(std::string_view(buffer, static_cast<size_t>(n)));
}

}  // namespace os
