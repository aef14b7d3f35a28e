/*
 * Runs short Lua scripts that attach and detach listeners, then raises events from C++ on the
 * holder's sinks and compares what the scripts logged. Run answers a script's results as text
 * joined by commas, an empty text when there are none, and \"error\" when the call raised one. The
 * checks also read the kernel's log, the reported errors and the height of the Lua stack, which an
 * event must leave as it was.
 */
#include "script/runtime/LuaHostCallbackBase.h"

#include <gtest/gtest.h>

#include "script/ScriptTestSupport.h"

namespace ZkTorvane {
namespace {

using LuaHostCallbackBaseTest = testing::ScriptFixture;

// An attach answers a status and then the cookie. The first cookie is 16777216 (2^24) and the
// second is 1, so the size of a cookie says nothing about the order of attachment.
TEST_F(LuaHostCallbackBaseTest, CookiesStartAtTheFirstGenerationAndDetachOnce) {
    EXPECT_EQ(Run("return torvane:AttachDhtStatusEvent('dhtstatuschanged', function() end)"),
              "0,16777216");
    EXPECT_EQ(Run("return torvane:AttachDhtStatusEvent(0, function() end)"), "0,1");
    EXPECT_EQ(Run("return torvane:DetachDhtStatusEvent(16777216)"), "0");
    // The cookie was freed by the detach above, so its lookup fails and the call answers no
    // result.
    EXPECT_EQ(Run("return torvane:DetachDhtStatusEvent(16777216)"), "");
    EXPECT_EQ(Run("return torvane:DetachDhtStatusEvent(0)"), "");
    // 0/0 is NaN, which reads as 0, and 0 is refused before any lookup.
    EXPECT_EQ(Run("return torvane:DetachDhtStatusEvent(0/0)"), "");
    EXPECT_EQ(Run("return torvane:DetachDhtStatusEvent(1)"), "0");
    // Cookies are per sink: one of the bandwidth sink means nothing here.
    EXPECT_EQ(Run("return torvane:AttachBandwidthEvent('Changed', function() end)"), "0,16777216");
    EXPECT_EQ(Run("return torvane:DetachNatedEvent(16777216)"), "");
    // Each attach subscribes (the kernel's lists take a sink once); the last detach unsubscribes.
    EXPECT_EQ(kernel->log, (std::vector<std::string>{"AttachEvent", "AttachEvent", "DetachEvent",
                                                     "AttachEvent"}));
}

TEST_F(LuaHostCallbackBaseTest, AnEventOrFunctionNotAcceptedAttachesNothing) {
    // An unknown name, an index without a slot, a negative index, NaN and a missing function are
    // refused quietly. A table as the event, or the byte 255, which UTF-8 never contains, raises
    // the argument error instead.
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"torvane:AttachDhtStatusEvent('Missing', function() end)", ""},
        {"torvane:AttachDhtStatusEvent(1, function() end)", ""},
        {"torvane:AttachDhtStatusEvent(-1, function() end)", ""},
        {"torvane:AttachDhtStatusEvent(0/0, function() end)", ""},
        {"torvane:AttachDhtStatusEvent(0, 'not a function')", ""},
        {"torvane:AttachDhtStatusEvent(0)", ""},
        {"torvane:AttachDhtStatusEvent({}, function() end)", "error"},
        {"torvane:AttachDhtStatusEvent('\\255', function() end)", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Run(std::string("return ") + c.call), c.result);
    }
    EXPECT_EQ(holder->dhtStatus.ListenerCount(), 0u);
    // A refused attach subscribes nothing.
    EXPECT_TRUE(kernel->log.empty());
    EXPECT_TRUE(kernel->listeners.empty());
}

TEST_F(LuaHostCallbackBaseTest, ListenersSeeASnapshotOfTheListAtTheEvent) {
    // c is declared in a statement of its own so that the closure captures the local that receives
    // the cookie; inside its own declaration the name would still mean a global.
    ASSERT_EQ(Run("second = function() log('second') end "
                  "local _, c _, c = torvane:AttachNatedEvent(0, function(g) "
                  "  log('first', tostring(g)) torvane:DetachNatedEvent(c) "
                  "  torvane:AttachNatedEvent(0, second) end) "
                  "torvane:AttachNatedEvent(0, function() log('third') end)"),
              "");
    // The snapshot is first and third. First detaches itself and attaches second, which is in the
    // list by the end but not in the snapshot, so it waits for the next event.
    EXPECT_EQ(holder->nated.NatedChanged(nullptr), S_OK);
    EXPECT_EQ(lines, (std::vector<std::string>{"first Mabrin.Torvane.Torvane.Class", "third"}));
    lines.clear();
    EXPECT_EQ(holder->nated.NatedChanged(nullptr), S_OK);
    EXPECT_EQ(lines, (std::vector<std::string>{"third", "second"}));
}

TEST_F(LuaHostCallbackBaseTest, ADetachDuringTheEventSkipsTheDetachedListener) {
    ASSERT_EQ(
        Run("local _, c2 "
            "torvane:AttachNatedEvent(0, function() log('first') torvane:DetachNatedEvent(c2) end) "
            "_, c2 = torvane:AttachNatedEvent(0, function() log('second') end)"),
        "");
    // The second listener is still in the snapshot, kept alive by the event's use, but its removed
    // mark makes the loop pass over it.
    EXPECT_EQ(holder->nated.NatedChanged(nullptr), S_OK);
    EXPECT_EQ(lines, (std::vector<std::string>{"first"}));
    EXPECT_EQ(holder->nated.ListenerCount(), 1u);
}

TEST_F(LuaHostCallbackBaseTest, TheLastCrashListenerThatRanDecidesTheVeto) {
    struct Case {
        const char* second;
        // The first listener answers 1. A failed call leaves that answer in place, while text and
        // 2^40 count as answers and read as 0.
        int32_t veto;
    } cases[] = {{"return 0", 0}, {"error('no')", 1}, {"return 'text'", 0}, {"return 2^40", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        // a and b are globals, so the detaching script at the end of the round can still reach the
        // cookies.
        ASSERT_EQ(
            Run(std::string("_, a = torvane:AttachCrashEvent('Crashed2', function() return 1 end) "
                            "_, b = torvane:AttachCrashEvent('Crashed2', function() ") +
                c.second + " end)"),
            "");
        // Neither listener answers -1, so a veto that was never written would show.
        int32_t veto = -1;
        EXPECT_EQ(holder->crash.Crashed2(nullptr, &veto), S_OK);
        EXPECT_EQ(veto, c.veto);
        ASSERT_EQ(Run("torvane:DetachCrashEvent(a) torvane:DetachCrashEvent(b)"), "");
    }
}

TEST_F(LuaHostCallbackBaseTest, EventsCarryTheirValues) {
    ASSERT_EQ(Run("torvane:AttachEvent('FatalError', function(g, flag) log('fatal', flag) end) "
                  "torvane:AttachEvent('PropertyChanged', function(g, id) log('property', id) end) "
                  "torvane:AttachFlowRateEvent(0, function(g, f) log('flow', f) end)"),
              "");
    EXPECT_EQ(holder->events.FatalError(nullptr, 1), S_OK);
    EXPECT_EQ(holder->events.PropertyChanged(nullptr, 24), S_OK);
    // The value reaches the script as a signed 32-bit integer, so 0x80000000 is logged as
    // -2147483648.
    EXPECT_EQ(holder->flowRate.FlowRateChanged(nullptr, 0x80000000u), S_OK);
    EXPECT_EQ(holder->events.Initialized(nullptr), S_OK);  // no listener: nothing called
    EXPECT_EQ(lines, (std::vector<std::string>{"fatal 1", "property 24", "flow -2147483648"}));
}

// A listener attached from a coroutine that has ended is called on the main
// state, and a call-out leaves the values below it on the stack as they were.
TEST_F(LuaHostCallbackBaseTest, CallOutsRunOnTheMainStateAndKeepTheFrameBelowThem) {
    // Once co is cleared and collected, the coroutine's own state can no longer serve the call.
    ASSERT_EQ(Run("local co = coroutine.create(function() "
                  "  torvane:AttachNatedEvent(0, function(g) log('called', tostring(g)) end) end) "
                  "coroutine.resume(co) co = nil collectgarbage() collectgarbage()"),
              "");
    // Two values stand for a script frame: the event finds the stack at height 2, puts its handler
    // at 3 and its arguments above, and must return to 2.
    lua_pushstring(L, "below");
    lua_pushinteger(L, 5);
    EXPECT_EQ(holder->nated.NatedChanged(nullptr), S_OK);
    EXPECT_EQ(lines, (std::vector<std::string>{"called Mabrin.Torvane.Torvane.Class"}));
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_STREQ(lua_tostring(L, 1), "below");
    EXPECT_EQ(lua_tointeger(L, 2), 5);
    lua_settop(L, 0);
}

TEST_F(LuaHostCallbackBaseTest, AFailingListenerIsReportedAndTheOthersStillRun) {
    ASSERT_EQ(Run("torvane:AttachNatedEvent(0, function() error('broken') end) "
                  "torvane:AttachNatedEvent(0, function() log('after') end)"),
              "");
    // The result tells whether the event has a slot, not whether its listeners succeeded.
    EXPECT_EQ(holder->nated.NatedChanged(nullptr), S_OK);
    EXPECT_EQ(lines, (std::vector<std::string>{"after"}));
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(errors[0].rfind("ZkGlobal.CLuaHostCallbackBase.CallInOutT(...): ", 0), 0u);
    EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
}  // namespace ZkTorvane
