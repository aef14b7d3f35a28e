// Shared libraries, loaded by absolute path only, and the files of this module
// and of the running program.
#pragma once

#include <string>
#include <string_view>

namespace os {

using HMODULE = void*;

// dlopen of an absolute path; null (last error 87 for a relative path, 123 for a
// path with a NUL, 2 for a missing file, 193 for a file that is not a loadable
// library) on failure.
HMODULE LoadLibrary(std::u16string_view absolutePath);
void* GetProcAddress(HMODULE module, const char* name);
// The loader's text for the last failure of LoadLibrary on this thread.
std::string LastLoadErrorText();

// The file of the module that holds `address` (empty when it cannot be found).
std::u16string GetModulePathOf(const void* address);
// The running program's file (empty when it cannot be read).
std::u16string GetExecutablePath();

}  // namespace os
