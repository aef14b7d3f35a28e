/*
 * Runs Lua snippets on the global `torvane` against a recording kernel, then compares the returned
 * values, joined with commas, and the kernel's log with expected text. Start-up is played in two
 * halves: InitializeAsync leaves a callback in the kernel, and CompleteStartup later completes it,
 * which runs the Lua handler. The last test swaps in holders with no kernel and walks the method
 * table itself.
 */
#include "script/torvane/TorvaneScriptMethods.h"

#include <gtest/gtest.h>

#include "script/ScriptTestSupport.h"
#include "storage/StorageInterfaces.h"

namespace ZkTorvane {
namespace {

class TorvaneScriptMethodsTest : public testing::ScriptFixture {
protected:
    // The kernel's completion of the start-up it was handed.
    HRESULT CompleteStartup(HRESULT result, uint32_t cookie) {
        os::ComPtr<IKernelInitializeCallback> callback;
        // E_POINTER differs from both answers the tests expect, S_OK and E_FAIL, so a callback
        // that was never stored shows as a failed comparison and not as a null call.
        if (!kernel->startupCallback) return E_POINTER;
        EXPECT_EQ(kernel->startupCallback.As(&callback), S_OK);
        return callback->Complete(nullptr, result, cookie);
    }
};

TEST_F(TorvaneScriptMethodsTest, MethodsForwardToTheKernelAndPushItsAnswers) {
    struct Case {
        const char* call;
        const char* result;
        const char* logged;
    } cases[] = {
        {"torvane:InitializeInitially('/data/a\\0b')", "0", "InitializeInitially /data/a"},
        {"torvane:Uninitialize()", "0", "Uninitialize"},
        {"torvane:IsBusy()", "0", "IsBusy"},
        {"torvane:GetInitializationInfo()", "0,6", "GetInitializationInfo"},
        {"torvane:GetStoragePath()", "0,/data/", "GetStoragePath"},
        {"torvane:InitializeAsync(6)", "0", "InitializeAsync 6 null #0"},
        {"torvane:InitializeAsync(2^32 - 1, nil, 9)", "0", "InitializeAsync 4294967295 null #0"},
    };
    // The path holds a zero byte and is logged only up to it, as /data/a. 2^32 - 1 is the largest
    // uint32_t. With nil for the handler the cookie 9 is not passed on: the kernel sees #0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        kernel->log.clear();
        EXPECT_EQ(Run(std::string("return ") + c.call), c.result);
        EXPECT_EQ(kernel->log, std::vector<std::string>{c.logged});
    }
}

TEST_F(TorvaneScriptMethodsTest, AFailureComesFirstAndOutValuesFollowItsRule) {
    kernel->answer = E_FAIL;
    EXPECT_EQ(Run("return torvane:GetStoragePath()"), "-2147467259");
    // The two getters differ on failure: GetStoragePath pushes the code alone, while
    // GetInitializationInfo still pushes its 6. -2147467259 is E_FAIL, 0x80004005, read as a
    // signed 32-bit number.
    EXPECT_EQ(Run("return torvane:GetInitializationInfo()"), "-2147467259,6");
    EXPECT_EQ(Run("return torvane:IsBusy()"), "-2147467259");
}

TEST_F(TorvaneScriptMethodsTest, BadArgumentsReachNoKernelOperation) {
    const char* calls[] = {
        "torvane:InitializeInitially()",
        "torvane:InitializeInitially('\\255')",
        "torvane:InitializeAsync()",
        "torvane:InitializeAsync(2^32)",
        "torvane:InitializeAsync(0/0)",
        "torvane:InitializeAsync(0, function() end)",  // the cookie is required
        "torvane:InitializeAsync(0, function() end, 1/0)",
        "torvane.IsBusy(5)",
        "torvane.IsBusy(io.stdout)",
    };
    // Byte 255 cannot occur in UTF-8, 2^32 is one past uint32_t, 0/0 is NaN and 1/0 is infinite.
    // The dot calls pass 5 and a file handle where the object belongs.
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Run(std::string("return ") + call), "error");
    }
    // A handler of the wrong type raises no error: the call returns nothing at all, and the log
    // below shows that the kernel was not reached either.
    EXPECT_EQ(Run("return torvane:InitializeAsync(0, 42, 1)"), "");
    EXPECT_TRUE(kernel->log.empty());
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(TorvaneScriptMethodsTest, AStartUpHandlerIsAFunctionOrATableOfComplete) {
    struct Case {
        const char* handler;
        HRESULT answer;
        const char* heard;
    } cases[] = {
        {"function(g, hr, c) log(tostring(g:IsBusy()), hr, c) end", S_OK, "0 -1 7"},
        {"{Complete = function(g, hr, c) log('named', hr, c) end}", S_OK, "named -1 7"},
        {"{function(g, hr, c) log('first', c) end, Complete = function() log('named') end}", S_OK,
         "first 7"},
        {"{complete = function() log('lower') end}", E_FAIL, nullptr},
        {"{}", E_FAIL, nullptr},
        {"function() error('broken') end", E_FAIL, nullptr},
    };
    // A function at index 1 wins over a Complete field, and the field name is case-sensitive. A
    // table without a handler, or a handler that raises an error, turns the completion into
    // E_FAIL.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        lines.clear();
        kernel->log.clear();
        ASSERT_EQ(Run(std::string("return torvane:InitializeAsync(1, ") + c.handler + ", 7)"), "0");
        // Compared before the completion, because the first handler calls IsBusy on the object it
        // receives and that is a kernel operation too.
        EXPECT_EQ(kernel->log, std::vector<std::string>{"InitializeAsync 1 sink #7"});
        EXPECT_EQ(CompleteStartup(-1, 7), c.answer);
        EXPECT_EQ(lines, c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{});
        // Without this, a later row whose call stored no callback would complete the previous
        // row's handler.
        kernel->startupCallback = nullptr;
    }
}

TEST_F(TorvaneScriptMethodsTest, ARefusedSubscriptionIsAnsweredAndAttachesNothing) {
    kernel->subscribeAnswer = E_OUTOFMEMORY;
    EXPECT_EQ(Run("return torvane:AttachEvent('Initialized', function() end)"),
              std::to_string(int32_t(E_OUTOFMEMORY)));
    EXPECT_EQ(holder->events.ListenerCount(), 0u);
    kernel->subscribeAnswer = S_OK;
    // `c` is assigned as a Lua global so that the DetachEvent in a later Run can still use it. The
    // cookie 16777216 is 1 << 24.
    EXPECT_EQ(Run("_, c = torvane:AttachEvent('Initialized', function() end) return c"),
              "16777216");
    kernel->subscribeAnswer = E_FAIL;
    EXPECT_EQ(Run("return torvane:DetachEvent(c)"), "-2147467259");
}

TEST_F(TorvaneScriptMethodsTest, WithoutAKernelEveryMethodAnswersFail) {
    CTorvaneScriptHolder empty;
    // Covers both ways to have no kernel: a holder that contains none, and no holder at all.
    for (CTorvaneScriptHolder* h : {&empty, static_cast<CTorvaneScriptHolder*>(nullptr)}) {
        PushHolder(h);
        for (const ZKLRT_Method* m = kTorvaneScriptMethods; m->name; ++m) {
            SCOPED_TRACE(m->name);
            // No arguments are given, so a method that checked its arguments before the kernel
            // would raise an error here and not answer E_FAIL.
            EXPECT_EQ(Run(std::string("return torvane:") + m->name + "()"), "-2147467259");
        }
    }
}

}  // namespace
}  // namespace ZkTorvane
