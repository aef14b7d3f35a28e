/*
 * Turns script arguments into C++ values and vectors for the methods that take objects or lists.
 * ToObject does the class check and the cast for single objects and for list elements alike.
 * CheckList holds the one loop behind the raising list readers, which differ in the callbacks they
 * hand it. ReadScriptObjectList has a loop of its own because it must report a bad value by its
 * result and raise nothing.
 */
#include "script/runtime/ScriptArguments.h"

#include "script/runtime/ScriptObject.h"
#include "script/runtime/ScriptValues.h"

namespace ZkTorvane {

namespace {

// A null result means the value was refused; the callers test for it.
os::IUnknown* ToObject(lua_State* L, int index, const char* className, ScriptForm form) {
    void* firstWord = ToScriptObject(L, index, className);
    return form == ScriptForm::Plain ? PlainObjectOf(firstWord) : HolderObjectOf(firstWord);
}

// Reads each element of the table at arg with read(index of the element on
// the stack, out), or the argument itself with checkOne(arg); an element read
// refuses, or a table longer than kMaxScriptListLength, raises the argument
// error for arg. The list grows as elements pass: a table's length is only a
// border a script chose (a sparse table may claim millions), so nothing is
// sized by it.
template <class T, class Read, class CheckOne>
std::vector<T> CheckList(lua_State* L, int arg, const char* expected, Read&& read,
                         CheckOne&& checkOne) {
    std::vector<T> list;
    if (!lua_istable(L, arg)) {
        list.push_back(checkOne(arg));
        return list;
    }
    const size_t count = lua_objlen(L, arg);
    // luaL_argerror does not return, so the loop below runs at most 2^20 times and its index fits
    // an int.
    if (count > kMaxScriptListLength) luaL_argerror(L, arg, "list too long");
    for (size_t i = 1; i <= count; ++i) {
        // A raw read runs no metamethod, and a hole arrives as nil for read to judge.
        lua_rawgeti(L, arg, static_cast<int>(i));
        T element{};
        if (!read(lua_gettop(L), &element)) luaL_argerror(L, arg, expected);
        list.push_back(std::move(element));
        // One pop per element keeps the stack one value higher at most between reads, however long
        // the list is.
        lua_pop(L, 1);
    }
    return list;
}

}  // namespace

os::IUnknown* CheckScriptObject(lua_State* L, int arg, const char* className, ScriptForm form) {
    os::IUnknown* object = ToObject(L, arg, className, form);
    // luaL_typerror does not return either, so a caller never receives null.
    if (!object) luaL_typerror(L, arg, className);
    return object;
}

std::vector<uint32_t> CheckScriptIntegerList(lua_State* L, int arg) {
    return CheckList<uint32_t>(
        L, arg, "list of 32-bit integers expected",
        [L](int index, uint32_t* pValue) { return ReadScriptInt32(L, index, pValue); },
        [L](int one) { return CheckScriptInt32(L, one); });
}

std::vector<uint32_t> CheckScriptIntegerTable(lua_State* L, int arg) {
    // With anything but a table refused here, the single-value callback at the end is never
    // reached; CheckList just needs one.
    luaL_checktype(L, arg, LUA_TTABLE);
    return CheckList<uint32_t>(
        L, arg, "list of 32-bit integers expected",
        [L](int index, uint32_t* pValue) {
            *pValue = ToScriptInt32(L, index);
            // No element is refused: {1, 'x', 3} gives 1, 0, 3, so positions stay aligned with the
            // table.
            return true;
        },
        [](int) { return 0u; });
}

std::vector<std::u16string> CheckScriptStringList(lua_State* L, int arg) {
    return CheckList<std::u16string>(
        L, arg, "list of UTF-8 texts expected",
        [L](int index, std::u16string* pText) { return ReadScriptString(L, index, pText); },
        [L](int one) { return CheckScriptString(L, one); });
}

std::vector<os::IUnknown*> CheckScriptObjectList(lua_State* L, int arg, const char* className,
                                                 ScriptForm form) {
    return CheckList<os::IUnknown*>(
        L, arg, "list of objects expected",
        [=](int index, os::IUnknown** ppObject) {
            *ppObject = ToObject(L, index, className, form);
            return *ppObject != nullptr;
        },
        [=](int one) { return CheckScriptObject(L, one, className, form); });
}

// On false *pList may hold the objects read before the bad one: a table of two good objects and a
// number leaves two in it.
bool ReadScriptObjectList(lua_State* L, int arg, const char* className, ScriptForm form,
                          std::vector<os::IUnknown*>* pList) {
    pList->clear();
    if (!lua_istable(L, arg)) {
        os::IUnknown* object = ToObject(L, arg, className, form);
        if (object) pList->push_back(object);
        return object != nullptr;
    }
    const size_t count = lua_objlen(L, arg);
    if (count > kMaxScriptListLength) return false;
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, arg, static_cast<int>(i));
        os::IUnknown* object = ToObject(L, lua_gettop(L), className, form);
        // Popped before the test so that both ways out leave the stack level; the table still
        // holds the object.
        lua_pop(L, 1);
        if (!object) return false;
        pList->push_back(object);
    }
    return true;
}

}  // namespace ZkTorvane
