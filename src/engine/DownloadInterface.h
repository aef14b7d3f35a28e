// CDownloadInterface binds the kernel to the transfer engine library: it loads the
// library once per process from the module folder, resolves the 250 functions of
// the function table in order, and records why a load failed. It also carries the
// two halves of a call moved onto the interface thread through the registered
// message "Torvane.InterfaceCalled.Message". Everything here is process-wide; the
// table is written only by Load, on the interface thread.
//
// States: not loaded (handle null, error -1) -> Load -> loaded for the rest of the
// process; or -> failed (handle null, error -2, a system error code or -3), from
// which a later Load tries again. The library is never unloaded.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "foundation/KernelResults.h"
#include "platform/MessageLoop.h"
#include "platform/Module.h"
#include "transfer_engine.h"

namespace ZkTorvane {

// Engine values as the kernel names them.
constexpr int32_t EngineResultPending = TE_RESULT_PENDING;
constexpr int32_t NoEngineOperation = TE_NO_ENGINE_OPERATION;
constexpr int32_t NoEngineTask = TE_NO_ENGINE_TASK;

// Load error values besides the system error codes.
constexpr int32_t kLoadErrorNone = -1;
constexpr int32_t kLoadErrorFileMissing = -2;
constexpr int32_t kLoadErrorFunctionMissing = -3;

// One pointer per engine function, in function-table order.
struct EngineFunctionTable {
#define ZK_ENGINE_TABLE_ENTRY(name) decltype(&::name) name = nullptr;
    TE_FOR_EACH_FUNCTION(ZK_ENGINE_TABLE_ENTRY)
#undef ZK_ENGINE_TABLE_ENTRY
};
static_assert(sizeof(EngineFunctionTable) == TE_FUNCTION_COUNT * sizeof(void*));

// A call moved onto the interface thread. The poster creates it; once posted it
// belongs to the message handler, which runs it and deletes it unless Run cleared
// *handled.
class CInterfaceCall {
public:
    CInterfaceCall() = default;
    CInterfaceCall(const CInterfaceCall&) = delete;
    CInterfaceCall& operator=(const CInterfaceCall&) = delete;
    virtual ~CInterfaceCall() = default;
    // Runs the call; answers its result. *handled is in/out (preset to 1).
    virtual os::LRESULT Run(int* handled) = 0;
};

class CDownloadInterface {
public:
    CDownloadInterface() = delete;

    // The module folder (with its separator) followed by "libtransfer_engine.so".
    static std::u16string GetEnginePath();

    // 1 when the engine is loaded (at once when it already was), 0 when not; a
    // failure records the load error value and reports its text. Interface thread.
    static int Load();
    // S_OK when loaded, else kEngineNotLoaded. Interface thread.
    static HRESULT CheckLoaded();
    static bool IsLoaded() { return s_module != nullptr; }
    // The loaded library, null until Load succeeded.
    static os::HMODULE GetModule() { return s_module; }

    // -1 before any failure; -2 missing file; the system error code of a failed
    // load; -3 missing function.
    static int32_t GetLoadError() { return s_loadError; }
    // The text of the last failure ("" before one).
    static const std::string& GetLoadErrorText() { return s_loadErrorText; }

    // The function table. An entry may be null after a failed load: callers check
    // CheckLoaded first or go through wrappers that answer EngineResultPending.
    static const EngineFunctionTable& Functions() { return s_table; }
    // Entry index of the table as an address (null while unresolved).
    static const void* GetEntry(size_t index);
    // The 250 names in table order.
    static const char* const* FunctionNames();

    // The registered message "Torvane.InterfaceCalled.Message". Any thread.
    static uint32_t GetInterfaceCalledMessage();
    // Posts (window, message, 0, call); non-zero when posted. Neither waits nor
    // runs anything; on failure the call stays with the caller. Any thread.
    static int PostCall(CInterfaceCall* call, os::HWND window, uint32_t message);
    // Runs the posted call (lParam) and deletes it when *handled is still non-zero
    // afterwards; answers the call's result. Interface thread.
    static os::LRESULT OnInterfaceCalled(uint32_t message, os::WPARAM wParam, os::LPARAM lParam,
                                         int* handled);

    // Tests: load from this folder (ending in '/') instead of the module folder;
    // empty restores the module folder.
    static void SetEngineFolderForTesting(const std::u16string& folder);
    // Tests: back to "not loaded" (the library itself stays loaded).
    static void ResetForTesting();

private:
    static void ReportFailure(const std::string& text);
    // Debug check of the load states above, called at every transition: not loaded
    // has no error and no text; loaded has every entry and no error value; failed
    // has no module, an error value and its text, and (error -3 aside) an
    // untouched table.
    static void AssertValidState();

    static os::HMODULE s_module;
    static int32_t s_loadError;
    static std::string s_loadErrorText;
    static EngineFunctionTable s_table;
    static std::u16string s_folderForTesting;
};

// Calls an engine function through the table; a function that is not there (the
// engine is not loaded) answers EngineResultPending without a call.
template <auto Member, class... Args>
int32_t CallEngine(Args&&... args) {
    auto function = CDownloadInterface::Functions().*Member;
    return function ? function(std::forward<Args>(args)...) : EngineResultPending;
}

}  // namespace ZkTorvane
