/*
 * Loads the engine's shared library at run time and fills a table with one typed pointer for each
 * function in the engine's list. The arrays of names, setters and getters expand from the same
 * macro list, so one index means the same function in all three. Load stores the module handle
 * only after the last name resolves, which makes s_module the mark of success that CheckLoaded
 * reads. Separately, PostCall and OnInterfaceCalled carry a heap object through a window message
 * and settle who frees it.
 */
#include "engine/DownloadInterface.h"

#include <array>
#include <cassert>

#include "foundation/Conversions.h"
#include "foundation/FileUtil.h"
#include "foundation/PathUtil.h"
#include "platform/DebugOutput.h"
#include "platform/VerifyFailure.h"
#include "platform/base/LastError.h"
#include "platform/text/Text.h"

namespace ZkTorvane {

os::HMODULE CDownloadInterface::s_module = nullptr;
int32_t CDownloadInterface::s_loadError = kLoadErrorNone;
std::string CDownloadInterface::s_loadErrorText;
EngineFunctionTable CDownloadInterface::s_table;
std::u16string CDownloadInterface::s_folderForTesting;

namespace {

constexpr char16_t kEngineFileName[] = u"libtransfer_engine.so";

const std::array<const char*, TE_FUNCTION_COUNT> kNames = {
#define ZK_ENGINE_NAME(name) #name,
    TE_FOR_EACH_FUNCTION(ZK_ENGINE_NAME)
#undef ZK_ENGINE_NAME
};

using EntrySetter = void (*)(EngineFunctionTable&, void*);
// Each lambda casts the untyped address to its own member's type, so Load can fill differently
// typed members in one loop.
const std::array<EntrySetter, TE_FUNCTION_COUNT> kSetters = {
#define ZK_ENGINE_SETTER(name) \
    [](EngineFunctionTable& t, void* p) { t.name = reinterpret_cast<decltype(t.name)>(p); },
    TE_FOR_EACH_FUNCTION(ZK_ENGINE_SETTER)
#undef ZK_ENGINE_SETTER
};

using EntryGetter = const void* (*)(const EngineFunctionTable&);
const std::array<EntryGetter, TE_FUNCTION_COUNT> kGetters = {
#define ZK_ENGINE_GETTER(name) \
    [](const EngineFunctionTable& t) { return reinterpret_cast<const void*>(t.name); },
    TE_FOR_EACH_FUNCTION(ZK_ENGINE_GETTER)
#undef ZK_ENGINE_GETTER
};

// Diagnostic texts carry the path in the ANSI code page, as the loader reports it.
std::string AnsiPath(const std::u16string& path) { return zk::win32::WideToAnsi(path); }

}  // namespace

std::u16string CDownloadInterface::GetEnginePath() {
    std::u16string folder = s_folderForTesting;
    if (folder.empty()) zk::win32::GetModuleFolder(&folder);
    // Joined without a separator, so the folder has to end with one.
    return folder + kEngineFileName;
}

const char* const* CDownloadInterface::FunctionNames() { return kNames.data(); }

const void* CDownloadInterface::GetEntry(size_t index) {
    // Null means either an index past the list or an entry not resolved yet.
    return index < kGetters.size() ? kGetters[index](s_table) : nullptr;
}

void CDownloadInterface::ReportFailure(const std::string& text) {
    s_loadErrorText = text;
    // A missing or broken library comes from outside: reported, never raised.
    os::DebugOutput(os::FormatVerifyFailure("FALSE", text, "DownloadInterface", __LINE__));
}

void CDownloadInterface::AssertValidState() {
#ifndef NDEBUG
    // Counts the unbroken run of resolved entries from the start. Load fills in list order and
    // stops at the first missing name, so a failed load must leave this below the full count.
    size_t resolved = 0;
    while (resolved < kGetters.size() && kGetters[resolved](s_table)) ++resolved;
    if (s_module) {
        assert(resolved == kGetters.size());
    } else if (s_loadError == kLoadErrorNone) {
        assert(s_loadErrorText.empty());
    } else {
        assert(!s_loadErrorText.empty());
        assert(resolved < kGetters.size());
    }
#endif
}

int CDownloadInterface::Load() {
    // After a failure s_module is still null, so a later call runs the whole load again.
    if (s_module) return 1;
    const std::u16string path = GetEnginePath();
    os::HMODULE module = os::LoadLibrary(path);
    if (!module) {
        // Read before anything else, since the path conversion and file check below may overwrite
        // the last error.
        const uint32_t systemError = os::GetLastError();
        std::string text = "Load library(" + AnsiPath(path) + ") failed";
        // Tells an absent file from one that is present but would not load; only the second keeps
        // the system's error code.
        if (!zk::win32::IsExistingFile(path.c_str())) {
            s_loadError = kLoadErrorFileMissing;
            text += " for the library lost.";
        } else {
            s_loadError = static_cast<int32_t>(systemError);
            text += " for error(" + std::to_string(systemError) + ") occured.";
        }
        ReportFailure(text);
        AssertValidState();
        return 0;
    }
    for (size_t i = 0; i < kNames.size(); ++i) {
        void* function = os::GetProcAddress(module, kNames[i]);
        if (!function) {
            // Entries resolved so far keep their values; the library stays loaded.
            s_loadError = kLoadErrorFunctionMissing;
            ReportFailure(std::string("Function(") + kNames[i] + ") in module(" + AnsiPath(path) +
                          ") not found.");
            AssertValidState();
            return 0;
        }
        kSetters[i](s_table, function);
    }
    // Set last, so a partly filled table never counts as loaded.
    s_module = module;
    AssertValidState();
    return 1;
}

HRESULT CDownloadInterface::CheckLoaded() { return s_module ? S_OK : kEngineNotLoaded; }

uint32_t CDownloadInterface::GetInterfaceCalledMessage() {
    static const uint32_t message = os::RegisterWindowMessage(u"Torvane.InterfaceCalled.Message");
    return message;
}

// On 1 the posted message carries the call to OnInterfaceCalled; on 0 nothing has taken it and the
// caller still owns it.
int CDownloadInterface::PostCall(CInterfaceCall* call, os::HWND window, uint32_t message) {
    if (!call) return 0;
    return os::PostMessage(window, message, 0, reinterpret_cast<os::LPARAM>(call)) ? 1 : 0;
}

os::LRESULT CDownloadInterface::OnInterfaceCalled(uint32_t /*message*/, os::WPARAM /*wParam*/,
                                                  os::LPARAM lParam, int* handled) {
    auto* call = reinterpret_cast<CInterfaceCall*>(lParam);
    if (!call || !handled) return 0;
    const os::LRESULT result = call->Run(handled);
    // The call must come from new. It is freed only when marked handled; otherwise it outlives
    // this function. The result was taken beforehand.
    if (*handled) delete call;
    return result;
}

void CDownloadInterface::SetEngineFolderForTesting(const std::u16string& folder) {
    s_folderForTesting = folder;
}

void CDownloadInterface::ResetForTesting() {
    // Forgets the handle without unloading the library, and keeps the folder override, so the next
    // Load resolves each name again from that folder.
    s_module = nullptr;
    s_loadError = kLoadErrorNone;
    s_loadErrorText.clear();
    s_table = EngineFunctionTable{};
    AssertValidState();
}

}  // namespace ZkTorvane
