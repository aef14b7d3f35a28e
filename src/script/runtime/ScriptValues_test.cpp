/*
 * Exercises the readers and pushers from the script's side. Small C functions are registered as
 * Lua globals, and the tests run script text that calls them and compare the results as text. A
 * raised error shows as "error" from Run, and its message is looked up in the fixture's errors
 * list.
 */
#include "script/runtime/ScriptValues.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <string>

#include "platform/text/Text.h"
#include "script/ScriptTestSupport.h"

namespace ZkTorvane {
namespace {

// Each reader as a script function of its argument 1, answering what it read
// as text (the 64-bit one in hexadecimal).
int ReadInt32(lua_State* L) {
    lua_pushstring(L, std::to_string(CheckScriptInt32(L, 1)).c_str());
    return 1;
}
int ReadInt64(lua_State* L) {
    char text[24];
    // Sixteen hexadecimal digits and the terminator are the longest output, which 24 characters
    // hold.
    std::snprintf(text, sizeof text, "%" PRIx64, CheckScriptInt64(L, 1));
    lua_pushstring(L, text);
    return 1;
}
int ReadString(lua_State* L) {
    // The brackets make an empty result or a stray character at either end visible.
    PushScriptString(L, u"[" + CheckScriptString(L, 1) + u"]");
    return 1;
}

class ScriptValuesTest : public testing::ScriptFixture {
protected:
    void SetUp() override {
        // The base runs first because the registrations below need its L.
        ScriptFixture::SetUp();
        lua_register(L, "int32", ReadInt32);
        lua_register(L, "int64", ReadInt64);
        lua_register(L, "text", ReadString);
    }
};

// The cases sit on both sides of each limit, such as 2^32 - 1 and 2^32. Doubles just below 2^64
// are 2^11 apart, so 2^64 - 2^12 is exact and tests the unsigned cast without rounding.
TEST_F(ScriptValuesTest, NumbersAreReadOnlyWhenTheyFit) {
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"int32(7.9)", "7"},
        {"int32(-1)", "4294967295"},
        {"int32(2^31)", "2147483648"},
        {"int32(2^32 - 1)", "4294967295"},
        {"int32(-2^31)", "2147483648"},
        {"int32(2^32)", "error"},
        {"int32(-2^31 - 1)", "error"},
        {"int32(0/0)", "error"},
        {"int32(1/0)", "error"},
        {"int32(-1/0)", "error"},
        {"int32('x')", "error"},
        {"int32()", "error"},
        {"int64(-1)", "ffffffffffffffff"},
        {"int64(2^53)", "20000000000000"},
        {"int64(-2^63)", "8000000000000000"},
        {"int64(2^63)", "8000000000000000"},
        {"int64(2^64 - 2^12)", "fffffffffffff000"},
        {"int64(2^64)", "ffffffffffffffff"},
        {"int64(2^65)", "error"},
        {"int64(-2^64)", "error"},
        {"int64(0/0)", "error"},
        {"int64(1/0)", "error"},
        {"int64(-1/0)", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Run(std::string("return ") + c.call), c.result);
    }
}

// The doubled backslashes leave the escapes to Lua, which reads them as decimal: \228\184\173 is
// E4 B8 AD, and \0 puts a real NUL inside the string.
TEST_F(ScriptValuesTest, TextIsCutAtItsFirstNulAndMustBeUtf8) {
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"text('a\\0b')", "[a]"},
        {"text('\\228\\184\\173')", "[\xE4\xB8\xAD]"},
        {"text(12)", "[12]"},
        {"text('\\255')", "error"},
        {"text('\\192\\128')", "error"},            // overlong NUL
        {"text('\\237\\160\\128')", "error"},       // a surrogate
        {"text('\\244\\144\\128\\128')", "error"},  // above U+10FFFF
        {"text('\\226\\130')", "error"},            // cut short
        {"text({})", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Run(std::string("return ") + c.call), c.result);
    }
}

TEST_F(ScriptValuesTest, AnArgumentErrorNamesThePositionAndNeverTheValue) {
    lua_register(L, "second", [](lua_State* s) {
        (void)CheckScriptString(s, 2);
        return 0;
    });
    EXPECT_EQ(Run("second(1, 'secret\\255')"), "error");
    // The product is about 1.357e20, above 2^64 (about 1.845e19), so it raises; the digits 1357
    // would appear if the message printed the value.
    EXPECT_EQ(Run("int64(123456789 * 2^40)"), "error");
    // An ASSERT, since indexing errors below needs both entries to exist.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("bad argument #2"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].find("secret"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("bad argument #1"), std::string::npos) << errors[1];
    EXPECT_EQ(errors[1].find("1357"), std::string::npos) << errors[1];
}

TEST_F(ScriptValuesTest, ResultsKeepTheirSignAndSize) {
    lua_register(L, "results", [](lua_State* s) {
        PushResultCode(s, E_FAIL);
        PushScriptUInt64(s, uint64_t{1} << 63);
        PushScriptBstr(s, nullptr);
        return 3;
    });
    // The comparison with 2^63 runs inside Lua because turning the number into text could round
    // it. E_FAIL, 0x80004005, reads as -2147467259 when signed.
    EXPECT_EQ(
        Run("local hr, big, text = results() return hr, tostring(big == 2^63), '[' .. text .. ']'"),
        "-2147467259,true,[]");
}

}  // namespace
}  // namespace ZkTorvane
