// torvane-host [options] SCRIPT [ARGS]: runs a Lua script against the kernel
// module. The program's thread is the interface thread: it loads the module
// from its own folder, registers it in the script state and pumps the kernel's
// window, through the one shared platform layer, whenever the script waits.
// Whatever ends the run (the script returns, quits, fails or times out), a
// running kernel is uninitialised first. The time-out is a script error that
// unwinds whatever Lua runs; a watchdog thread ends the process when the run
// still has not ended a grace period later.
//
// Exit codes: 0 done; 1 the script raised an error; 2 the time-out passed
// (also when the run merely ends after it); 3 something could not be loaded
// (an option, the key file, the module, the script); host.quit(code) ends with
// its code.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "HostOptions.h"
#include "Watchdog.h"
#include "kernel/TorvaneInterfaces.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/MessageLoop.h"
#include "platform/Module.h"
#include "platform/ResourceUsage.h"
#include "platform/file/DeleteBelow.h"
#include "platform/file/File.h"
#include "platform/file/SecretFile.h"
#include "platform/sync/ThreadChecker.h"
#include "platform/text/Text.h"
#include "zk_lua_runtime.h"

namespace ZkHost {

namespace {

constexpr int kExitDone = 0;
constexpr int kExitScriptError = 1;
constexpr int kExitTimedOut = 2;
constexpr int kExitLoad = 3;
constexpr size_t kSealingKeySize = 32;
// How long the run may go on past its time-out before the watchdog ends it:
// room for the kernel's shut-down and its listeners.
constexpr uint64_t kShutDownGraceMs = 5000;

using RegisterToEnvFn = int32_t (*)(lua_State*);
using GetTorvaneFn = int32_t (*)(ZkTorvane::ITorvane**);

struct Host {
    // The program's thread, made with g_host: the interface thread.
    os::ThreadChecker interfaceThread;
    lua_State* state = nullptr;
    GetTorvaneFn getTorvane = nullptr;
    bool hasDeadline = false;
    uint64_t deadline = 0;
    // Set once the time-out was raised in the script, or when the run ends
    // past its deadline (a C call may overrun it with no check in between):
    // the run then ends with kExitTimedOut, whatever the script did.
    bool timedOut = false;
    Watchdog watchdog;
    // The folders the host made (the default storage, host.tempdir()), removed
    // at the end.
    std::vector<std::u16string> madeFolders;
};

Host g_host;

bool TimedOut() { return g_host.hasDeadline && os::TickCount64() >= g_host.deadline; }

// Unwinds the running Lua code with the time-out error (it does not return).
// It is raised again at every later check, so a script that catches it cannot
// go on for long.
int RaiseTimeOut(lua_State* L) {
    g_host.timedOut = true;
    return luaL_error(L, "torvane-host: the time-out passed");
}

// Uninitialises a running kernel and ends the process with code. A listener
// that ends the run again while the kernel uninitialises (host.quit from
// Uninitializing) skips the kernel: the outer Finish is already on it.
[[noreturn]] void Finish(int code) {
    static bool finishing = false;
    const bool first = !finishing;
    finishing = true;
    // Read before the shut-down, whose own time does not count against the run.
    if (first && TimedOut()) g_host.timedOut = true;
    ZkTorvane::ITorvane* kernel = nullptr;
    if (first && g_host.getTorvane && g_host.getTorvane(&kernel) == 1) {
        (void)kernel->Uninitialize();
        (void)os::ComPtr<ZkTorvane::ITorvane>::Adopt(kernel);
    }
    for (const std::u16string& folder : g_host.madeFolders) {
        const size_t slash = folder.find_last_of(u'/');
        (void)os::RemoveTreeBelow(folder.substr(0, slash), folder.substr(slash + 1), true,
                                  [](std::u16string_view) { return true; });
    }
    // Before the exit: its handlers destroy what the watchdog waits on.
    g_host.watchdog.Stop();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(g_host.timedOut ? kExitTimedOut : code);
}

std::string ValueText(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TSTRING:
        case LUA_TNUMBER:
            return lua_tostring(L, index);
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) ? "true" : "false";
        case LUA_TNIL:
            return "nil";
        default:
            return luaL_typename(L, index);
    }
}

// host.log(...): its arguments on one line of stdout.
int Log(lua_State* L) {
    std::string line;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        if (i > 1) line += ' ';
        line += ValueText(L, i);
    }
    line += '\n';
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

// host.wait(ms[, pred]): runs the interface thread's messages until pred()
// holds or ms pass; answers whether it held.
int Wait(lua_State* L) {
    ZK_ASSERT_THREAD(g_host.interfaceThread);
    const lua_Number ms = luaL_checknumber(L, 1);
    if (!(ms >= 0 && ms <= 4294967295.0)) luaL_argerror(L, 1, "milliseconds expected");
    const bool hasPredicate = !lua_isnoneornil(L, 2);
    if (hasPredicate) luaL_checktype(L, 2, LUA_TFUNCTION);
    bool held = false;
    bool failed = false;
    (void)os::PumpMessages(
        [&] {
            if (TimedOut()) return true;
            if (!hasPredicate) return false;
            lua_pushvalue(L, 2);
            if (ZKLRT_LuaCall(L, 0, 1, u"host.wait") != 0) {
                failed = true;
                return true;
            }
            held = lua_toboolean(L, -1);
            lua_pop(L, 1);
            return held;
        },
        static_cast<uint32_t>(ms));
    if (TimedOut()) return RaiseTimeOut(L);
    if (failed) return luaL_error(L, "host.wait: the predicate raised an error");
    lua_pushboolean(L, held);
    return 1;
}

// host.quit([code]): ends the run at once.
int Quit(lua_State* L) {
    const lua_Number code = luaL_optnumber(L, 1, kExitDone);
    Finish(code >= 0 && code <= 255 ? static_cast<int>(code) : kExitScriptError);
}

// host.clock(): seconds on a monotonic clock, for a script that times its work.
int Clock(lua_State* L) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    lua_pushnumber(L, std::chrono::duration<double>(now).count());
    return 1;
}

// host.memory(): the process's resident bytes and the heap bytes it holds.
int Memory(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(os::ResidentBytes()));
    lua_pushnumber(L, static_cast<lua_Number>(os::HeapBytesInUse()));
    return 2;
}

// A new temporary folder the host removes at the end.
std::optional<std::u16string> MakeFolder(std::u16string_view prefix) {
    auto folder = os::CreateTemporaryDirectory(prefix);
    if (folder) g_host.madeFolders.push_back(*folder);
    return folder;
}

// host.tempdir(): a new empty folder, its path ending in "/", removed at the end.
int TempDir(lua_State* L) {
    const auto folder = MakeFolder(u"torvane_host_tmp_");
    if (!folder) return luaL_error(L, "host.tempdir: no folder could be made");
    const std::string path = os::ToUtf8(*folder) + "/";
    lua_pushlstring(L, path.data(), path.size());
    return 1;
}

// Errors the runtime reports go to stderr.
int ReportError(lua_State* L) {
    std::fprintf(stderr, "error: %s\n", lua_tostring(L, 1));
    return 0;
}

// The script's time runs out even while it computes without waiting. Hooks
// are off inside a hook, so the run is not ended from here: the error unwinds
// the script and the shut-down runs its listeners with the hook back on.
void CheckDeadline(lua_State* L, lua_Debug*) {
    if (TimedOut()) (void)RaiseTimeOut(L);
}

void SetUpHostTable(lua_State* L, const HostOptions& options, const std::string& storage) {
    lua_newtable(L);
    lua_newtable(L);
    for (size_t i = 0; i < options.args.size(); ++i) {
        lua_pushstring(L, options.args[i].c_str());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setfield(L, -2, "args");
    lua_pushstring(L, storage.c_str());
    lua_setfield(L, -2, "storage");
    const luaL_Reg functions[] = {{"log", Log},         {"wait", Wait},   {"quit", Quit},
                                  {"tempdir", TempDir}, {"clock", Clock}, {"memory", Memory},
                                  {nullptr, nullptr}};
    for (const luaL_Reg* f = functions; f->name; ++f) {
        lua_pushcfunction(L, f->func);
        lua_setfield(L, -2, f->name);
    }
    lua_setglobal(L, "host");
}

[[noreturn]] void FailToLoad(const std::string& what) {
    std::fprintf(stderr, "torvane-host: %s\n", what.c_str());
    Finish(kExitLoad);
}

void* Resolve(os::HMODULE module, const char* name) {
    void* function = os::GetProcAddress(module, name);
    if (!function) FailToLoad(std::string("the library lacks ") + name);
    return function;
}

// The engine is the one the kernel loads: the same file in the same folder.
void SetUpEngineProgress(const std::u16string& folder, const HostOptions& options) {
    if (!options.progressStep) return;
    os::HMODULE engine = os::LoadLibrary(folder + u"libtransfer_engine.so");
    if (!engine) FailToLoad("the engine could not be loaded: " + os::LastLoadErrorText());
    reinterpret_cast<void (*)(uint64_t)>(Resolve(engine, "te_ctl_enable_progress"))(
        *options.progressStep);
    reinterpret_cast<void (*)(uint64_t)>(Resolve(engine, "te_ctl_set_default_file_size"))(
        *options.progressFileSize);
}

int Run(int argc, char** argv) {
    std::string error;
    const std::optional<HostOptions> options = ParseHostOptions(argc, argv, &error);
    if (!options)
        FailToLoad(error +
                   "\nusage: torvane-host [--timeout SEC] [--engine-progress "
                   "STEP,SIZE] [--key-file PATH] [--storage DIR] SCRIPT [ARGS]");
    if (options->timeoutSeconds != 0) {
        g_host.hasDeadline = true;
        g_host.deadline = os::TickCount64() + uint64_t{options->timeoutSeconds} * 1000;
        if (!g_host.watchdog.Start(g_host.deadline + kShutDownGraceMs, kExitTimedOut,
                                   "torvane-host: the run did not end after its time-out\n"))
            FailToLoad("the watchdog could not be started");
    }
    if (!options->keyFile.empty()) {
        std::vector<uint8_t> key;
        if (!os::ReadSecretFile(os::FromUtf8(options->keyFile), kSealingKeySize, &key))
            FailToLoad("the key file must hold 32 bytes that only its owner may read");
    }
    // The kernel takes its key file from the variable: only --key-file sets it, so
    // a value inherited from the caller's environment is never used unchecked.
    if (!os::SetEnvironmentVariable("TORVANE_KEY_FILE", options->keyFile.c_str()))
        FailToLoad("the key file could not be handed over");
    std::string storage = options->storage;
    if (storage.empty()) {
        const auto folder = MakeFolder(u"torvane_host_");
        if (!folder) FailToLoad("no storage folder could be made");
        storage = os::ToUtf8(*folder);
    } else if (storage.front() != '/' || !os::DirectoryExists(os::FromUtf8(storage))) {
        FailToLoad("the storage folder must be an absolute path to an existing folder");
    }
    if (storage.back() != '/') storage += '/';

    std::u16string folder = os::GetExecutablePath();
    folder.resize(folder.find_last_of(u'/') + 1);
    os::HMODULE module = os::LoadLibrary(folder + u"libtorvane.so");
    if (!module) FailToLoad("the module could not be loaded: " + os::LastLoadErrorText());
    auto registerToEnv =
        reinterpret_cast<RegisterToEnvFn>(Resolve(module, "ZK_TVLH_RegisterToEnv"));
    g_host.getTorvane = reinterpret_cast<GetTorvaneFn>(Resolve(module, "ZK_TVLH_GetTorvane"));
    SetUpEngineProgress(folder, *options);

    lua_State* L = luaL_newstate();
    if (!L) FailToLoad("no script state");
    g_host.state = L;
    luaL_openlibs(L);
    lua_pushcfunction(L, ReportError);
    lua_setfield(L, LUA_REGISTRYINDEX, ZKLRT_ERROR_SINK_FIELD);
    (void)registerToEnv(L);
    SetUpHostTable(L, *options, storage);
    if (g_host.hasDeadline) lua_sethook(L, CheckDeadline, LUA_MASKCOUNT, 10000);

    if (luaL_loadfile(L, options->script.c_str()) != 0) {
        FailToLoad(std::string("the script could not be loaded: ") + lua_tostring(L, -1));
    }
    for (const std::string& arg : options->args) lua_pushstring(L, arg.c_str());
    const int status = ZKLRT_LuaCall(L, static_cast<int>(options->args.size()), 0, u"torvane-host");
    Finish(status == 0 ? kExitDone : kExitScriptError);
}

}  // namespace

}  // namespace ZkHost

int main(int argc, char** argv) { return ZkHost::Run(argc, argv); }
