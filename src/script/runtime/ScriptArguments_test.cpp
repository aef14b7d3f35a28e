#include "script/runtime/ScriptArguments.h"

#include <gtest/gtest.h>

#include <string>

#include "script/ScriptTestSupport.h"

namespace ZkTorvane {
namespace {

// The number of texts in argument 1, read as a list.
int CountTexts(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(CheckScriptStringList(L, 1).size()));
    return 1;
}

class ScriptArgumentsTest : public testing::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        lua_register(L, "texts", CountTexts);
    }
};

TEST_F(ScriptArgumentsTest, AListIsReadUpToItsBoundAndAnyLongerOneIsRefused) {
    // The sparse table's integer keys sit in its hash part, where the length
    // search runs out along them: it claims 2^29 elements and holds 30.
    ASSERT_EQ(
        Run("local function filled(n) local t = {} for i = 1, n do t[i] = 'k' end return t end "
            "full = filled(2^20) over = filled(2^20 + 1) "
            "sparse = {} for i = 1, 70 do sparse['s' .. i] = true end "
            "for i = 0, 29 do sparse[2^i] = 'k' end "
            "return #sparse"),
        "536870912");
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"texts({'a', 'b'})", "2"},    {"texts('a')", "1"},        {"texts({})", "0"},
        {"texts({'a', {}})", "error"}, {"texts(full)", "1048576"}, {"texts(over)", "error"},
        {"texts(sparse)", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        errors.clear();
        EXPECT_EQ(Run(std::string("return ") + c.call), c.result);
        if (std::string(c.result) == "error") {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("bad argument #1"), std::string::npos) << errors[0];
        }
    }
}

}  // namespace
}  // namespace ZkTorvane
