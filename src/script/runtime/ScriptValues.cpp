/*
 * Converts between Lua stack values and the binding's integers and UTF-16 text. The Check readers
 * range-test a number as a double before casting it, and most leave through Lua's argument error
 * when it does not fit; the Read and To forms report failure to the caller instead.
 * CheckScriptString and ReadScriptString share one UTF-8 validator, so they refuse the same bytes.
 * Nothing is kept between calls.
 */
#include "script/runtime/ScriptValues.h"

#include <cmath>
#include <optional>
#include <utility>

#include "platform/text/Text.h"

namespace ZkTorvane {

namespace {

// Powers of two are exact as doubles, while a maximum such as 2^64 - 1 is not and would round up
// to 2^64.
constexpr double kTwoTo31 = 2147483648.0;
constexpr double kTwoTo32 = 4294967296.0;
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// The number at arg; raises the argument error for anything else and for NaN
// or an infinity.
double CheckFiniteNumber(lua_State* L, int arg) {
    // lua_isnumber also accepts a string that Lua can convert, so '12' reads as 12. The raising
    // calls do not return.
    if (!lua_isnumber(L, arg)) luaL_typerror(L, arg, "number");
    const double value = lua_tonumber(L, arg);
    if (!std::isfinite(value)) luaL_argerror(L, arg, "finite number expected");
    return value;
}

}  // namespace

uint32_t CheckScriptInt32(lua_State* L, int arg) {
    const double value = std::trunc(CheckFiniteNumber(L, arg));
    if (value < -kTwoTo31 || value >= kTwoTo32) luaL_argerror(L, arg, "32-bit integer expected");
    // The step through int64_t keeps negatives defined, since casting a negative double straight
    // to an unsigned type is undefined. -1 becomes 0xFFFFFFFF, the same bits as 4294967295.
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

bool ReadScriptInt32(lua_State* L, int index, uint32_t* pValue) {
    if (!lua_isnumber(L, index)) return false;
    const double value = std::trunc(lua_tonumber(L, index));
    // NaN fails both comparisons, so the negated form refuses it here without a separate test.
    if (!(value >= -kTwoTo31 && value < kTwoTo32)) return false;
    *pValue = static_cast<uint32_t>(static_cast<int64_t>(value));
    return true;
}

uint32_t ToScriptInt32(lua_State* L, int index) {
    uint32_t value = 0;
    return ReadScriptInt32(L, index, &value) ? value : 0;
}

uint32_t OptScriptInt32(lua_State* L, int arg, uint32_t def) {
    // LUA_TNONE is -1 and LUA_TNIL is 0, so one comparison covers an omitted argument and an
    // explicit nil.
    return lua_type(L, arg) > LUA_TNIL ? CheckScriptInt32(L, arg) : def;
}

bool CheckScriptPort(lua_State* L, int arg, uint16_t* pPort) {
    const double value = std::trunc(CheckFiniteNumber(L, arg));
    // -0.5 has become negative zero by now, which passes >= 0 and gives port 0.
    if (!(value >= 0 && value <= 65535)) return false;
    *pPort = static_cast<uint16_t>(value);
    return true;
}

uint64_t CheckScriptInt64(lua_State* L, int arg) {
    const double value = std::trunc(CheckFiniteNumber(L, arg));
    if (value < -kTwoTo63 || value > kTwoTo64) luaL_argerror(L, arg, "64-bit integer expected");
    // Neither 64-bit type covers the whole range, so each part takes the cast that is defined for
    // it. 2^64 fits neither and falls through to the last return.
    if (value < kTwoTo63) return static_cast<uint64_t>(static_cast<int64_t>(value));
    if (value < kTwoTo64) return static_cast<uint64_t>(value);
    return UINT64_MAX;
}

std::u16string CheckScriptString(lua_State* L, int arg) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    // Bytes behind the first NUL are neither validated nor converted.
    const std::string_view bytes(text, std::char_traits<char>::length(text));
    if (!IsWellFormedUtf8(bytes)) luaL_argerror(L, arg, "UTF-8 text expected");
    return os::FromUtf8(bytes);
}

std::u16string CheckScriptCodePageString(lua_State* L, int arg) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    std::optional<std::u16string> converted = os::FromCodePage(
        os::kCodePageAnsi, std::string_view(text, std::char_traits<char>::length(text)));
    if (!converted) luaL_argerror(L, arg, "text of the system code page expected");
    return std::move(*converted);
}

bool ReadScriptString(lua_State* L, int index, std::u16string* pText) {
    const int type = lua_type(L, index);
    // lua_tostring returns null for other types, and taking the length of a null pointer would be
    // undefined.
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return false;
    const char* text = lua_tostring(L, index);
    const std::string_view bytes(text, std::char_traits<char>::length(text));
    if (!IsWellFormedUtf8(bytes)) return false;
    *pText = os::FromUtf8(bytes);
    return true;
}

bool IsWellFormedUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The bytes left include the lead: a three-byte form with two left gives 2 <= 2 and is
        // refused before text[i + k] could run past the end.
        if (text.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E4 B8 AD goes 0x4, 0x138, 0x4E2D.
            code = code << 6 | (next & 0x3F);
        }
        // least is the smallest code point that needs this length, so C0 80, which decodes to 0,
        // fails against 0x80 as overlong.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
        i += extra + 1;
    }
    return true;
}

void PushScriptString(lua_State* L, std::u16string_view text) {
    const std::string bytes = os::ToUtf8(text);
    lua_pushlstring(L, bytes.data(), bytes.size());
}

void PushScriptCodePageString(lua_State* L, std::u16string_view text) {
    const std::optional<std::string> bytes = os::ToCodePage(os::kCodePageAnsi, text);
    if (!bytes) return PushScriptString(L, text);
    lua_pushlstring(L, bytes->data(), bytes->size());
}

void PushScriptBstr(lua_State* L, os::BSTR text) {
    PushScriptString(L, text ? std::u16string_view(text, os::SysStringLen(text)) : u"");
}

void PushScriptUInt64(lua_State* L, uint64_t value) {
    // A double carries 53 significant bits, so larger values may round: 2^53 + 1 arrives as 2^53.
    lua_pushnumber(L, static_cast<lua_Number>(value));
}

}  // namespace ZkTorvane
