// The binding's value rules: script arguments read into kernel values and kernel
// values pushed as script results. A value that does not fit raises the
// script's argument error, which names the argument's position and never shows
// the value. Interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "platform/base/Result.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

// Argument arg as a 32-bit value: a number in [-2^31, 2^32), truncated towards
// zero, as its 32 bits (so both signed and unsigned values fit). Raises the
// argument error for a non-number, NaN, an infinity or a value beyond that.
uint32_t CheckScriptInt32(lua_State* L, int arg);
// The value at index as CheckScriptInt32 reads it, or 0 for any value it would
// refuse. Never raises.
uint32_t ToScriptInt32(lua_State* L, int index);
// The value at index as CheckScriptInt32 reads it into *pValue: true; false
// (nothing written) for a value it would refuse. Never raises.
bool ReadScriptInt32(lua_State* L, int index, uint32_t* pValue);
// CheckScriptInt32 when the argument is given (neither none nor nil), else def.
uint32_t OptScriptInt32(lua_State* L, int arg, uint32_t def);
// Argument arg as a port: true with the number, truncated towards zero, in
// *pPort when it lies in [0, 65535]; false (nothing written) for any other
// number, which the method answers with E_INVALIDARG rather than cut to 16
// bits. Raises the argument error for a non-number, NaN or an infinity.
bool CheckScriptPort(lua_State* L, int arg, uint16_t* pPort);
// Argument arg as a 64-bit value: [-2^63, 2^63) as signed, [2^63, 2^64) as
// unsigned, and 2^64 as all bits set (what a pushed -1 reads back as). Raises
// the argument error for a non-number, NaN, an infinity or a value beyond.
uint64_t CheckScriptInt64(lua_State* L, int arg);
// Argument arg as text: a string (or number) cut at its first NUL, which must
// be well-formed UTF-8, in UTF-16. Raises the argument error otherwise.
std::u16string CheckScriptString(lua_State* L, int arg);
// Argument arg as text in the system code page (936), cut at its first NUL, in
// UTF-16. Raises the argument error for a non-string or bytes that are not
// text of that code page.
std::u16string CheckScriptCodePageString(lua_State* L, int arg);
// The value at index as CheckScriptString reads it into *pText: true; false
// (nothing written) for a value it would refuse. A number at index becomes
// its text there, as lua_tostring does. Never raises.
bool ReadScriptString(lua_State* L, int index, std::u16string* pText);
// True when text is well-formed UTF-8 (no overlong form, surrogate or code
// point above U+10FFFF).
bool IsWellFormedUtf8(std::string_view text);

// The result code as a signed integer, so every failure is negative.
inline void PushResultCode(lua_State* L, HRESULT hr) {
    lua_pushinteger(L, static_cast<int32_t>(hr));
}
// The text as UTF-8.
void PushScriptString(lua_State* L, std::u16string_view text);
// The text in the system code page (936); as UTF-8 when the code page cannot
// hold it, so no character is lost.
void PushScriptCodePageString(lua_State* L, std::u16string_view text);
// The string as UTF-8; a null string as "".
void PushScriptBstr(lua_State* L, os::BSTR text);
// The value as a script number, read as unsigned.
void PushScriptUInt64(lua_State* L, uint64_t value);

}  // namespace ZkTorvane
