/*
 * Unloads through dlclose, with null refused before the loader is called.
 */
#include "platform/ModuleHandle.h"

#include <dlfcn.h>

namespace os {

bool FreeLibrary(HMODULE module) { return module && ::dlclose(module) == 0; }

}  // namespace os
