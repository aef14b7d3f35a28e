/*
 * Checks how script values hold and give up a kernel object, and which values the class checks
 * accept. The fixture registers a three-level holder chain and a separate plain class, and creates
 * one counted object, which the tests push, use from Lua chunks and count again. With no value
 * alive the count is 1, the fixture's own reference; a value gives its reference back when
 * collected, so a full collection comes before such a count.
 */
#include "script/runtime/ScriptObject.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "script/ScriptTestSupport.h"

namespace ZkTorvane {
namespace {

// A counted object whose count the test reads.
class CCounted : public os::IUnknown {
public:
    using Interfaces = os::InterfaceMap<os::IUnknown>;

protected:
    ~CCounted() = default;
};

int Kind(lua_State* L) {
    lua_pushstring(L, ToScriptObject(L, 1, "Test.Parent") ? "parent" : "none");
    return 1;
}
constexpr char kPlainClass[] = "Test.Plain";
int Own(lua_State* L) {
    lua_pushboolean(L, CheckScriptUserdata(L, 1, kPlainClass) == lua_touserdata(L, 1));
    return 1;
}
// A plain method that checks its value against another class.
constexpr char kParentClass[] = "Test.Parent";
// Registered for Test.Plain, so the class name it carries is not kParentClass: the check must pass
// over the carried metatable and end in luaL_checkudata's error.
int AsParent(lua_State* L) {
    lua_pushboolean(L, CheckScriptUserdata(L, 1, kParentClass) != nullptr);
    return 1;
}
const ZKLRT_Method kParent[] = {
    {"Kind", Kind, 0}, {"__gc", CollectHolderScriptObject, 0}, {nullptr, nullptr, 0}};
const ZKLRT_Method kPlain[] = {{"Kind", Kind, 0},
                               {"Own", Own, 0},
                               {"AsParent", AsParent, 0},
                               {"__gc", CollectPlainScriptObject, 0},
                               {nullptr, nullptr, 0}};
// The descendants take Kind and "__gc" from Test.Parent, so their values must be pushed in the
// holder form.
const ZKLRT_Method kChild[] = {{nullptr, nullptr, 0}};

class ScriptObjectTest : public testing::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        ZKLRT_RegisterClass(L, "Test.Grandchild", kChild, "Test.Child", 0);
        ZKLRT_RegisterClass(L, "Test.Child", kChild, "Test.Parent", 0);
        ZKLRT_RegisterClass(L, "Test.Parent", kParent, nullptr, 0);
        ZKLRT_RegisterClass(L, kPlainClass, kPlain, nullptr, 0);
        object = os::ComObject<CCounted>::Create();
    }
    // The object's count, read by a step up and down.
    uint32_t Count() {
        // AddRef answers the raised count, hence the 1 taken off; the adopted temporary then drops
        // the extra reference. With two values alive it reads 4 and returns 3.
        const uint32_t count = object->AddRef() - 1;
        (void)os::ComPtr<CCounted>::Adopt(object.Get());
        return count;
    }
    os::ComPtr<CCounted> object;
};

TEST_F(ScriptObjectTest, EachPushHoldsItsOwnReferenceUntilCollected) {
    ASSERT_TRUE(PushInterfaceAsScriptObject(L, "Test.Plain", object.Get()));
    lua_setglobal(L, "a");
    ASSERT_TRUE(PushHolderAsScriptObject(L, "Test.Grandchild", object.Get()));
    lua_setglobal(L, "b");
    EXPECT_EQ(Count(), 3u);
    // The walk goes from Test.Grandchild through Test.Child and matches Test.Parent on its third
    // step.
    EXPECT_EQ(Run("a = nil collectgarbage() return b:Kind()"), "parent");
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(Run("b = nil collectgarbage()"), "");
    EXPECT_EQ(Count(), 1u);
    // An unregistered class fails after the push took its reference, which must be given back; a
    // null object fails before its class matters.
    EXPECT_FALSE(PushInterfaceAsScriptObject(L, "Test.Unknown", object.Get()));
    EXPECT_FALSE(PushHolderAsScriptObject(L, "Test.Plain", nullptr));
    EXPECT_EQ(Count(), 1u);
    lua_settop(L, 0);
}

// An allocator that refuses every allocation or growth, so the next push
// raises the memory error inside the protected call.
void* RefuseGrowth(void*, void* block, size_t oldSize, size_t newSize) {
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    // Lua counts on shrinking to succeed: 32 bytes to 16 keeps the block, 16 to 32 answers null.
    return newSize <= oldSize ? block : nullptr;
}

// Both forms use kPlainClass: the push raises before a value exists, so the plain "__gc" never
// meets a holder.
int PushUnderRefusedMemory(lua_State* L) {
    auto* object = static_cast<os::IUnknown*>(lua_touserdata(L, 1));
    const bool holder = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    void* userData = nullptr;
    const lua_Alloc previous = lua_getallocf(L, &userData);
    lua_setallocf(L, RefuseGrowth, nullptr);
    // The memory error leaves through this frame, so a destructor puts the allocator back. Like
    // the release of the pushed reference, this relies on the Lua error unwinding C++ frames.
    struct Restore {
        lua_State* L;
        lua_Alloc previous;
        void* userData;
        ~Restore() { lua_setallocf(L, previous, userData); }
    } restore{L, previous, userData};
    (void)(holder ? PushHolderAsScriptObject(L, kPlainClass, object)
                  : PushInterfaceAsScriptObject(L, kPlainClass, object));
    return 0;
}

TEST_F(ScriptObjectTest, APushThatRunsOutOfMemoryKeepsNoReference) {
    for (const bool holder : {false, true}) {
        SCOPED_TRACE(holder ? "holder" : "plain");
        lua_pushcfunction(L, PushUnderRefusedMemory);
        lua_pushlightuserdata(L, static_cast<os::IUnknown*>(object.Get()));
        lua_pushboolean(L, holder);
        EXPECT_EQ(lua_pcall(L, 2, 0, 0), LUA_ERRMEM);
        lua_settop(L, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
        EXPECT_EQ(Count(), 1u);
    }
}

TEST_F(ScriptObjectTest, AParentsMethodsTakeItsOwnValuesAndItsDescendantsOnly) {
    ASSERT_TRUE(PushInterfaceAsScriptObject(L, "Test.Plain", object.Get()));
    lua_setglobal(L, "plain");
    ASSERT_TRUE(PushHolderAsScriptObject(L, "Test.Child", object.Get()));
    lua_setglobal(L, "child");
    // plain:Kind() finds the method in its own class, but no parent name leads from there to
    // Test.Parent. The number and the missing argument are turned away by type, before a metatable
    // is read.
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"child:Kind()", "parent"},      {"plain:Kind()", "none"},
        {"child.Kind(torvane)", "none"}, {"child.Kind(io.stdout)", "none"},
        {"child.Kind(5)", "none"},       {"child.Kind()", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Run(std::string("return ") + c.call), c.result);
    }
}

TEST_F(ScriptObjectTest, TheClassCheckTakesItsOwnValuesAndGivesOthersTheArgumentError) {
    ASSERT_TRUE(PushInterfaceAsScriptObject(L, kPlainClass, object.Get()));
    lua_setglobal(L, "plain");
    ASSERT_TRUE(PushHolderAsScriptObject(L, "Test.Child", object.Get()));
    lua_setglobal(L, "child");
    // A method checks its own class against the metatable it carries, and a
    // class registered again keeps its metatable.
    EXPECT_EQ(Run("return tostring(plain:Own()) .. tostring(plain:Own())"), "truetrue");
    ZKLRT_RegisterClass(L, kPlainClass, kPlain, nullptr, 0);
    EXPECT_EQ(Run("return tostring(plain:Own())"), "true");
    // What a method carries answers only for its own class.
    EXPECT_EQ(Run("local ok, e = pcall(plain.AsParent, plain) return e"),
              "bad argument #1 to '?' (Test.Parent expected, got userdata)");
    struct Case {
        const char* argument;
        const char* got;
    } cases[] = {{"child", "userdata"}, {"io.stdout", "userdata"}, {"5", "number"}, {"nil", "nil"}};
    // pcall calls Own directly, so Lua has no name for it and the message says '?'.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::string chunk =
            std::string("local ok, e = pcall(plain.Own, ") + c.argument + ") return e";
        EXPECT_EQ(Run(chunk.c_str()),
                  std::string("bad argument #1 to '?' (Test.Plain expected, got ") + c.got + ")");
    }
}

TEST_F(ScriptObjectTest, AUserdataWhoseMetatableAScriptFilledInIsNoObject) {
    ASSERT_TRUE(PushHolderAsScriptObject(L, "Test.Child", object.Get()));
    lua_setglobal(L, "child");
    // A proxy of no size naming the class itself; a file handle's metatable,
    // which the registry keeps under its own name, naming the class as its
    // parent; a proxy of no size given the class's own metatable.
    ASSERT_EQ(
        Run("named = newproxy(true) getmetatable(named).__zk_class = 'Test.Parent' "
            "local file = getmetatable(io.stdout) "
            "file.__zk_class = 'FILE*' file.__zk_parent = 'Test.Parent' "
            "small = newproxy() debug.setmetatable(small, debug.getregistry()['Test.Parent'])"),
        "");
    // The two proxies fail on their length, before a pointer is read from them. The file handle is
    // long enough, but class names are looked up by metatable in the runtime's own table, where
    // its metatable is no key, so the fields written above count for nothing.
    for (const char* value : {"named", "io.stdout", "small"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Run(std::string("return child.Kind(") + value + ")"), "none");
    }
    // Collecting small runs Test.Parent's "__gc" on a value with no room for a pointer:
    // TakeFirstWord answers null and nothing is deleted.
    EXPECT_EQ(Run("small = nil collectgarbage() return child:Kind()"), "parent");
}

}  // namespace
}  // namespace ZkTorvane
