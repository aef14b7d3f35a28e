// Object and list arguments of script methods. An object argument must be a
// value of the named class or of a descendant; a list argument is a table read
// as an array of at most kMaxScriptListLength elements, or one value standing
// for a list of one. A wrong value raises the argument error naming the
// argument's position (never the value).
// Interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

#include "platform/com/Com.h"
#include "script/runtime/ScriptObjectCasts.h"

namespace ZkTorvane {

// The interface argument arg designates. Raises the argument error for a value
// of another class or a value already collected.
os::IUnknown* CheckScriptObject(lua_State* L, int arg, const char* className, ScriptForm form);

// The most elements a list argument may have: far more than any caller passes
// (keys of one search, trackers or file indexes of one task, tasks of one
// call), and few enough that reading them stays a bounded piece of work.
constexpr size_t kMaxScriptListLength = size_t{1} << 20;

// Argument arg as a list of 32-bit integers (the CheckScriptInt32 rule).
std::vector<uint32_t> CheckScriptIntegerList(lua_State* L, int arg);
// Argument arg, which must be a table, as a list of 32-bit integers where an
// element CheckScriptInt32 would refuse (a non-number, a hole) reads as 0.
// Raises the argument error for another value or a table longer than
// kMaxScriptListLength.
std::vector<uint32_t> CheckScriptIntegerTable(lua_State* L, int arg);
// Argument arg as a list of texts (the CheckScriptString rule).
std::vector<std::u16string> CheckScriptStringList(lua_State* L, int arg);
// Argument arg as a list of objects (the CheckScriptObject rule). The
// interfaces are borrowed: the argument's values hold them while the method
// runs.
std::vector<os::IUnknown*> CheckScriptObjectList(lua_State* L, int arg, const char* className,
                                                 ScriptForm form);

// Argument arg as one object of className (or a descendant) or a table of
// them into *pList: true; false, with nothing raised, when a value is not such
// an object or the table is longer than kMaxScriptListLength (the method then
// answers E_INVALIDARG). The interfaces are borrowed, as above.
bool ReadScriptObjectList(lua_State* L, int arg, const char* className, ScriptForm form,
                          std::vector<os::IUnknown*>* pList);

}  // namespace ZkTorvane
