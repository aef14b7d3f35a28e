/*
 * Exercises the runtime's entry points on real Lua states and checks what scripts and the host can
 * observe. SetUp gives each test a new state holding three linked classes and an error sink, Push
 * turns a class name and a number into a global value, and Run passes a chunk through
 * ZKLRT_LuaCall and reduces its outcome to text. The native methods and the sink write to g_log,
 * which outlives the states and is cleared in SetUp, so a test reads there what was collected or
 * reported.
 */
#include "zk_lua_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What the collectors and methods of the test classes saw.
std::vector<std::string> g_log;

int Name(lua_State* L) {
    lua_pushstring(L, "base");
    return 1;
}
int DerivedName(lua_State* L) {
    lua_pushstring(L, "derived");
    return 1;
}
// The userdata's block holds the pointer itself, so reading it as an integer gives back the number
// handed to Push; nothing is dereferenced.
int Pointer(lua_State* L) {
    lua_pushinteger(L, lua_Integer(*static_cast<uintptr_t*>(lua_touserdata(L, 1))));
    return 1;
}
// Listed as "__gc", this goes to the class metatable and not among the methods scripts can look
// up. It also runs for values still alive when TearDown closes the state; the next SetUp drops
// those entries.
int Collect(lua_State* L) {
    g_log.push_back("gc " + std::to_string(*static_cast<uintptr_t*>(lua_touserdata(L, 1))));
    return 0;
}
// Calls its argument through the runtime, as a call-out from inside a method.
int CallBack(lua_State* L) {
    const int top = lua_gettop(L);
    // Called with a colon, the value itself is argument 1 and the function to call is argument 2.
    lua_pushvalue(L, 2);
    lua_pushinteger(L, 7);
    const int status = ZKLRT_LuaCall(L, 1, 1, u"nested");
    lua_pushinteger(L, status);
    // Two results on success, the callee's value and then 0; one on failure, the status alone,
    // because a failed ZKLRT_LuaCall leaves nothing in the result's place.
    return lua_gettop(L) - top;
}

const ZKLRT_Method kBase[] = {{"Name", Name, 0},
                              {"Pointer", Pointer, 0},
                              {"__gc", Collect, 0},
                              {"CallBack", CallBack, 0},
                              {nullptr, nullptr, 0}};
// Has no "__gc", so collecting a Derived or Leaf value must climb to Base's collector.
const ZKLRT_Method kDerived[] = {{"Name", DerivedName, 0}, {nullptr, nullptr, 0}};
// The terminator alone makes an empty method table, so each look-up falls through to the parent.
const ZKLRT_Method kLeaf[] = {{nullptr, nullptr, 0}};

// The error sink: logs what it is handed.
int LogError(lua_State* L) {
    g_log.push_back(std::string("sink ") + lua_tostring(L, 1));
    return 0;
}

int g_getterCalls = 0;
void* Getter(void*) {
    ++g_getterCalls;
    return reinterpret_cast<void*>(uintptr_t{42});
}

class LuaRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        L = luaL_newstate();
        luaL_openlibs(L);
        // The leaf comes before its parents: parents are found by name later.
        ASSERT_EQ(ZKLRT_RegisterClass(L, "Leaf", kLeaf, "Derived", 0), 1);
        ASSERT_EQ(ZKLRT_RegisterClass(L, "Derived", kDerived, "Base", 0), 1);
        ASSERT_EQ(ZKLRT_RegisterClass(L, "Base", kBase, nullptr, 0), 1);
        // Without a function in this field the runtime writes errors to stderr, and the tests that
        // count g_log entries would find none.
        lua_pushcfunction(L, LogError);
        lua_setfield(L, LUA_REGISTRYINDEX, ZKLRT_ERROR_SINK_FIELD);
    }
    void TearDown() override {
        if (L) lua_close(L);
    }
    // A failed ASSERT here returns from this helper only; the calling test carries on.
    void Push(const char* className, uintptr_t pointer, const char* global) {
        ASSERT_EQ(ZKLRT_PushZKObject(L, className, reinterpret_cast<void*>(pointer)), 1);
        lua_setglobal(L, global);
    }
    // Runs chunk, answering its one result as text ("error: ..." on failure).
    std::string Run(const char* chunk) {
        const int top = lua_gettop(L);
        if (luaL_loadstring(L, chunk) != 0) return "load failed";
        const int status = ZKLRT_LuaCall(L, 0, 1, u"test");
        // ZKLRT_LuaCall must take its message handler away again: one value stays after success,
        // none after failure.
        EXPECT_EQ(lua_gettop(L), top + (status == 0 ? 1 : 0)) << chunk;
        if (status != 0) return "error";
        // lua_isstring accepts numbers too, so 5 comes back as "5". Other values give their type
        // name, false as "boolean", which is why chunks wrap them in tostring.
        std::string result = lua_isstring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        lua_pop(L, 1);
        return result;
    }
    lua_State* L = nullptr;
};

// leaf:Pointer() misses in Leaf's table and in Derived's and is found in Base's, though both
// parent tables were still empty when Leaf was linked.
TEST_F(LuaRuntimeTest, ValuesAnswerTheirOwnMethodsThenTheirAncestorsRegisteredLater) {
    Push("Leaf", 5, "leaf");
    Push("Derived", 6, "derived");
    Push("Base", 7, "base");
    struct Case {
        const char* chunk;
        const char* result;
    } cases[] = {
        {"return leaf:Name()", "derived"},        {"return leaf:Pointer()", "5"},
        {"return derived:Name()", "derived"},     {"return base:Name()", "base"},
        {"return tostring(base.Missing)", "nil"}, {"return tostring(leaf)", "Leaf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        EXPECT_EQ(Run(c.chunk), c.result);
    }
}

TEST_F(LuaRuntimeTest, CollectionCallsTheNearestCollectorOnceAndScriptsCannotReachIt) {
    Push("Leaf", 5, "leaf");
    Push("Base", 7, "base");
    EXPECT_EQ(Run("return tostring(leaf.__gc) .. tostring(base.__gc)"), "nilnil");
    EXPECT_EQ(Run("return tostring(getmetatable(base))"), "false");
    EXPECT_EQ(Run("leaf = nil; base = nil; collectgarbage(); return 'ok'"), "ok");
    // Sorted so that the expectation doesn't depend on the order of finalizers.
    std::sort(g_log.begin(), g_log.end());
    EXPECT_EQ(g_log, (std::vector<std::string>{"gc 5", "gc 7"}));
}

TEST_F(LuaRuntimeTest, TheRegistryNamesEachClassMetatableAndNoOther) {
    lua_getfield(L, LUA_REGISTRYINDEX, ZKLRT_CLASSES_FIELD);
    lua_setglobal(L, "classes");
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_setglobal(L, "registry");
    // A class's metatable sits in the registry under its name, and is itself the key that leads
    // back to that name in the table of classes.
    EXPECT_EQ(Run("return classes[registry.Leaf] .. classes[registry.Base]"), "LeafBase");
    EXPECT_EQ(Run("return tostring(classes[getmetatable(io.stdout)])"), "nil");
}

TEST_F(LuaRuntimeTest, AClassRegisteredAgainTakesItsNewMethods) {
    ASSERT_EQ(ZKLRT_RegisterClass(L, "Derived", kLeaf, "Base", 0), 1);
    Push("Derived", 6, "derived");
    // Registering again empties Derived's table first, so its old Name is gone and Base's answers.
    EXPECT_EQ(Run("return derived:Name()"), "base");
}

TEST_F(LuaRuntimeTest, AParentRegisteredAgainHandsItsNewMethodsToItsDescendants) {
    const ZKLRT_Method named[] = {{"Extra", DerivedName, 0}, {nullptr, nullptr, 0}};
    ASSERT_EQ(ZKLRT_RegisterClass(L, "Base", named, nullptr, 0), 1);
    Push("Leaf", 5, "leaf");
    EXPECT_EQ(Run("return leaf:Extra() .. tostring(leaf.Pointer)"), "derivednil");
    // Parents that name each other: nothing hangs, a method of neither is nil.
    ASSERT_EQ(ZKLRT_RegisterClass(L, "Ring.A", kBase, "Ring.B", 0), 1);
    // Ring.A's table already falls back on Ring.B's, so this link would close a loop and is
    // dropped; each class still finds its own Name.
    ASSERT_EQ(ZKLRT_RegisterClass(L, "Ring.B", kDerived, "Ring.A", 0), 1);
    Push("Ring.A", 1, "a");
    Push("Ring.B", 2, "b");
    EXPECT_EQ(Run("return a:Name() .. b:Name() .. tostring(a.Missing) .. tostring(b.Missing)"),
              "basederivednilnil");
}

TEST_F(LuaRuntimeTest, EachStateReportsWithItsOwnHandlerWhenCallsAlternateBetweenStates) {
    lua_State* first = L;
    lua_State* other = luaL_newstate();
    // The other registry's first slots hold values of its own.
    for (int i = 0; i < 8; ++i) {
        // These tables take up early reference numbers, so a handler number remembered from the
        // first state can't be trusted here and must be checked.
        lua_newtable(other);
        (void)luaL_ref(other, LUA_REGISTRYINDEX);
    }
    lua_pushcfunction(other, LogError);
    lua_setfield(other, LUA_REGISTRYINDEX, ZKLRT_ERROR_SINK_FIELD);
    for (lua_State* state : {first, other, first, other}) {
        L = state;
        g_log.clear();
        // No libraries are opened in the other state, so there the chunk fails on calling a nil
        // error; the trace is expected either way.
        EXPECT_EQ(Run("error('boom')"), "error");
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_NE(g_log[0].find("stack traceback:"), std::string::npos) << g_log[0];
    }
    // TearDown closes whatever L points to, so the first state must be back in place.
    L = first;
    lua_close(other);
}

TEST_F(LuaRuntimeTest, AnUnknownClassPushesNil) {
    const int top = lua_gettop(L);
    EXPECT_EQ(ZKLRT_PushZKObject(L, "Nobody", nullptr), 0);
    // Even a refusal pushes one value, so callers can count on the stack growing by one.
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_EQ(lua_gettop(L), top + 1);
    EXPECT_EQ(ZKLRT_RegisterClass(nullptr, "X", kBase, nullptr, 0), 0);
    EXPECT_EQ(ZKLRT_RegisterClass(L, nullptr, kBase, nullptr, 0), 0);
}

TEST_F(LuaRuntimeTest, AFailedCallReportsTheDescriptionAndTraceAndLeavesTheStackAsBefore) {
    lua_pushinteger(L, 99);  // a caller's frame below the call
    EXPECT_EQ(Run("local function inner() error('boom') end inner()"), "error");
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("sink test: "), std::string::npos) << g_log[0];
    EXPECT_NE(g_log[0].find("boom"), std::string::npos);
    EXPECT_NE(g_log[0].find("stack traceback:"), std::string::npos);
    EXPECT_NE(g_log[0].find("inner"), std::string::npos);
    EXPECT_EQ(lua_tointeger(L, -1), 99);
    EXPECT_EQ(lua_gettop(L), 1);
}

// Many calls under one pushed handler: each succeeds or reports as
// ZKLRT_LuaCall does, the handler stays where it was, and a handler that is not
// below the function is refused with the stack untouched.
TEST_F(LuaRuntimeTest, CallsUnderOnePushedHandlerReportAsAPlainCallDoes) {
    ASSERT_EQ(ZKLRT_PushMessageHandler(L), 1);
    const int handler = lua_gettop(L);
    ASSERT_EQ(luaL_loadstring(L, "return ... * 2"), 0);
    lua_pushinteger(L, 21);
    EXPECT_EQ(ZKLRT_LuaCallWithHandler(L, 1, 1, handler, u"doubled"), 0);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_pop(L, 1);
    ASSERT_EQ(luaL_loadstring(L, "local function inner() error('boom') end inner()"), 0);
    EXPECT_EQ(ZKLRT_LuaCallWithHandler(L, 0, 1, handler, u"failing"), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), handler) << "nothing left in the results' place";
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("sink failing: "), std::string::npos) << g_log[0];
    EXPECT_NE(g_log[0].find("stack traceback:"), std::string::npos);
    EXPECT_NE(g_log[0].find("inner"), std::string::npos);

    ASSERT_EQ(luaL_loadstring(L, "return 1"), 0);
    const int function = lua_gettop(L);
    // A handler must lie from 1 up to just below the function; these are one too low, the function
    // itself and one above it.
    for (int bad : {0, function, function + 1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ZKLRT_LuaCallWithHandler(L, 0, 1, bad, u"refused"), LUA_ERRRUN);
        EXPECT_EQ(lua_gettop(L), function);
    }
    EXPECT_EQ(g_log.size(), 1u) << "a refusal reports nothing";
    lua_settop(L, 0);
}

TEST_F(LuaRuntimeTest, CallsNestInsideAMethodCalledThroughTheRuntime) {
    Push("Base", 7, "base");
    EXPECT_EQ(Run("local r, s = base:CallBack(function(x) return x * 6 end) return r .. ',' .. s"),
              "42,0");
    // Only the inner call fails: its status 2, LUA_ERRRUN, is an ordinary result to the outer
    // chunk, so a single report arrives, under "nested".
    EXPECT_EQ(Run("local s = base:CallBack(function() error('inner') end) return s"), "2");
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("sink nested: "), std::string::npos);
}

TEST_F(LuaRuntimeTest, TheMainStateIsKeptAndACoroutineIsNeverTakenForIt) {
    lua_getfield(L, LUA_REGISTRYINDEX, ZKLRT_MAIN_STATE_FIELD);
    EXPECT_EQ(lua_tothread(L, -1), L);
    lua_pop(L, 1);

    lua_State* fresh = luaL_newstate();
    lua_State* thread = lua_newthread(fresh);
    // Registration succeeds from a coroutine, but lua_pushthread doesn't answer 1 there, so the
    // main state field stays nil.
    EXPECT_EQ(ZKLRT_RegisterClass(thread, "Base", kBase, nullptr, 0), 1);
    lua_getfield(fresh, LUA_REGISTRYINDEX, ZKLRT_MAIN_STATE_FIELD);
    EXPECT_TRUE(lua_isnil(fresh, -1));
    lua_close(fresh);
}

TEST_F(LuaRuntimeTest, TheGlobalObjectCarriesTheGettersPointer) {
    g_getterCalls = 0;
    ASSERT_EQ(ZKLRT_RegisterGlobalObj(L, {Getter, 0, "My.Global", "My.Global.Class", kBase, 0}), 1);
    // The dot is part of one plain key of the globals table, hence the index through _G.
    EXPECT_EQ(Run("return _G['My.Global']:Pointer()"), "42");
    EXPECT_EQ(Run("return tostring(_G['My.Global'])"), "My.Global.Class");
    EXPECT_EQ(g_getterCalls, 1);
}

}  // namespace
