/*
 * Runs Lua snippets against the two batch classes and compares the returned values, joined by
 * commas, and the lines logged by script handlers. The file operator is a recording double, which
 * shows exactly which arguments the script layer passed on and lets a test fire the sink by hand.
 * The tracker is created through the script and does its own counting and calling. The Lua globals
 * tracker and batch, made in SetUp, are shared by the snippets of a test.
 */
#include "script/files/BatchScriptMethods.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/torvane/TorvaneScriptTestSupport.h"

namespace ZkTorvane {
namespace {

// Logs what it is given and hands out fixed values; keeps the callback.
class CRecordingBatchOperator : public IBatchFileAsyncOperator {
public:
    using Interfaces = os::InterfaceMap<IBatchFileAsyncOperator>;
    HRESULT AddFile(const char16_t* source, const char16_t* destination, uint64_t tag) override {
        // The number is logged as signed, so an omitted size, passed as the largest 64-bit value,
        // appears as -1 in the expected lines.
        return Log("AddFile " + os::ToUtf8(source) + " " + os::ToUtf8(destination) + " " +
                   std::to_string(int64_t(tag)));
    }
    HRESULT RemoveFile(const char16_t* source, const char16_t* destination) override {
        return Log("RemoveFile " + os::ToUtf8(source) + " " + os::ToUtf8(destination));
    }
    HRESULT DoOperationAsync(os::IUnknown* sink, uint32_t cookie) override {
        // Holding a reference keeps the sink alive after the script call has returned, so a test
        // can raise its events later.
        callback = os::ComPtr<os::IUnknown>(sink);
        return Log("DoOperationAsync " + std::to_string(cookie));
    }
    HRESULT Stop() override { return Log("Stop"); }
    HRESULT SetControl(uint32_t control) override {
        return Log("SetControl " + std::to_string(control));
    }
    // The comma expression stores the output first and then returns the code from Log. The value
    // 2^63 does not fit a signed 64-bit number, so a signed conversion on the way to the script
    // would show as a negative result.
    HRESULT GetTotalFileSize(uint64_t* p) override { return *p = 1ull << 63, Log("Total"); }
    HRESULT GetCompleteFileSize(uint64_t* p) override { return *p = 5, Log("Complete"); }
    HRESULT GetFileStatus(const char16_t* source, const char16_t* destination, uint64_t tag,
                          uint32_t* p) override {
        *p = 2;
        return Log("GetFileStatus [" + os::ToUtf8(source) + "] [" + os::ToUtf8(destination) + "] " +
                   std::to_string(int64_t(tag)));
    }
    // The two string outputs are left untouched on purpose of the test below: the caller's null
    // strings must reach the script as empty texts.
    HRESULT GetErrorInfo(uint32_t* pError, os::BSTR*, os::BSTR*, uint64_t* pTag) override {
        *pError = 0;
        *pTag = 0;
        return Log("GetErrorInfo");
    }

    std::vector<std::string> log;
    os::ComPtr<os::IUnknown> callback;

protected:
    ~CRecordingBatchOperator() = default;

private:
    HRESULT Log(std::string entry) {
        log.push_back(std::move(entry));
        return S_OK;
    }
};

class BatchScriptMethodsTest : public testing::TorvaneScriptFixture {
protected:
    void SetUp() override {
        TorvaneScriptFixture::SetUp();
        batch = os::ComObject<CRecordingBatchOperator>::Create();
        // The double has to be in place before the snippet runs, because
        // CreateBatchFileAsyncOperator hands out the operator found here.
        doubleKernel->batchOperator = os::ComPtr<IBatchFileAsyncOperator>(batch.Get());
        ASSERT_EQ(Run("_, tracker = torvane:CreateBatchCallbackTracker() "
                      "_, batch = torvane:CreateBatchFileAsyncOperator(0) "
                      "return tostring(tracker ~= nil), tostring(batch ~= nil)"),
                  "true,true");
    }
    void TearDown() override {
        // The double outlives this function as a fixture member, so without this line it would
        // hold the sink, and the script handler behind it, past the base TearDown.
        batch->callback = nullptr;
        TorvaneScriptFixture::TearDown();
    }

    os::ComPtr<CRecordingBatchOperator> batch;
};

TEST_F(BatchScriptMethodsTest, ItemCallsThenTheCompletionReachTheTrackingHandler) {
    // The handler compares each item cookie with the global second, so the log shows which item
    // was reported. Tracking starts before any item is called, and no line is expected yet.
    ASSERT_EQ(
        Run("h = {ItemCalled = function(t, c, item) log('item', c, tostring(item == second)) end, "
            "Complete = function(t, v, c) log('complete', v, c, tostring(t)) end} "
            "_, first = tracker:RegisterItem() _, second = tracker:RegisterItem() "
            "return tostring(first ~= second), tracker:TrackAsync(h, 9)"),
        "true,0");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(Run("return tracker:GetItemCalledInfo(second)"), "1,0,0");
    // The first of two calls raises ItemCalled at once but no Complete, since one item is still
    // open. The 9 in the line is the cookie given to TrackAsync, not the item's.
    EXPECT_EQ(Run("return tracker:SetItemCalled(second, 7, -1)"), "0");
    EXPECT_EQ(lines, std::vector<std::string>{"item 9 true"});
    // The last open item brings two events from one call, the item first and the completion after
    // it.
    EXPECT_EQ(Run("return tracker:SetItemCalled(first, 1, 2)"), "0");
    EXPECT_EQ(lines,
              (std::vector<std::string>{"item 9 true", "item 9 false",
                                        "complete 0 9 Mabrin.Torvane.BatchCallbackTracker.Class"}));
    // The recorded values remain readable after completion, and -1 comes back with its sign.
    EXPECT_EQ(Run("return tracker:GetItemCalledInfo(second)"), "0,7,-1");
}

TEST_F(BatchScriptMethodsTest, TrackAsyncInsideACoroutineReportsBeforeItReturns) {
    // Both items are called before tracking begins, so TrackAsync has everything due at once.
    ASSERT_EQ(Run("_, a = tracker:RegisterItem() _, b = tracker:RegisterItem() "
                  "tracker:SetItemCalled(a, 0, 0) tracker:SetItemCalled(b, 0, 0) "
                  "return 0"),
              "0");
    // The handler here is a plain list: Lua position 1 is event 0, Complete, and position 2 is
    // event 1, ItemCalled. The expected "I I C0" was gathered before the yield, so all three calls
    // ran inside TrackAsync. The local 'kept' and the arguments 1 and 2 check that those nested
    // calls leave the coroutine's own values intact.
    EXPECT_EQ(
        Run("local heard = {} "
            "local co = coroutine.create(function(x, y) "
            "  local before = 'kept' "
            "  local hr = tracker:TrackAsync({function(_, v) heard[#heard + 1] = 'C' .. v end, "
            "    function() heard[#heard + 1] = 'I' end}, 3) "
            "  coroutine.yield(hr, before, x, y) end) "
            "local ok, hr, before, x, y = coroutine.resume(co, 1, 2) "
            "return tostring(ok), hr, before, x, y, table.concat(heard, ' ')"),
        "true,0,kept,1,2,I I C0");
}

TEST_F(BatchScriptMethodsTest, AHandlerWithoutCompleteHearsOnlyTheItems) {
    // The calls in the return list depend on their order: tracking first, then the item. The
    // completion finds no handler function, yet SetItemCalled still returns 0. Cookie 0 belongs to
    // no item, hence the error code from UnregisterItem.
    ASSERT_EQ(Run("_, a = tracker:RegisterItem() "
                  "return tracker:TrackAsync({ItemCalled = function(_, c) log('item', c) end}, 4), "
                  "tracker:SetItemCalled(a, 0, 0), tracker:UnregisterItem(0)"),
              std::string("0,0,") + std::to_string(int32_t(E_INVALIDARG)));
    EXPECT_EQ(lines, std::vector<std::string>{"item 4"});
}

TEST_F(BatchScriptMethodsTest, OperatorArgumentsTakeTheirDefaults) {
    EXPECT_EQ(Run("return batch:AddFile('/a', '/b'), batch:AddFile('/a', '/c', 1234.9), "
                  "batch:RemoveFile('/a', '/b'), batch:SetControl(3)"),
              "0,0,0,0");
    // The 0 is the code and the 2 is the double's fixed status; what the defaults became is
    // checked in the log below.
    EXPECT_EQ(Run("return batch:GetFileStatus()"), "0,2");
    EXPECT_EQ(Run("return batch:GetFileStatus('/a', nil, 4)"), "0,2");
    EXPECT_EQ(Run("return batch:GetErrorInfo()"), "0,0,,,0");
    // Lua prints 2^63 with 14 significant digits, and the positive sign shows that the size was
    // pushed as unsigned.
    EXPECT_EQ(Run("return batch:GetTotalFileSize()"), "0,9.2233720368548e+18");
    EXPECT_EQ(batch->log,
              (std::vector<std::string>{
                  "AddFile /a /b -1", "AddFile /a /c 1234", "RemoveFile /a /b", "SetControl 3",
                  "GetFileStatus [] [] -1", "GetFileStatus [/a] [] 4", "GetErrorInfo", "Total"}));
    // A missing path, a missing number and a value of the wrong class as argument 1 must each
    // raise a script error. Run reports a raised error as "error".
    for (const char* call : {"batch:AddFile('/a')", "batch:SetControl()", "batch.Stop(tracker)"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Run(std::string("return ") + call), "error");
    }
}

TEST_F(BatchScriptMethodsTest, TheOperationsSinkCallsEachEventByIndexOrName) {
    // One handler mixes both ways of naming events: the unnamed function is at position 1 and so
    // serves Complete, while the other two are found by name.
    ASSERT_EQ(Run("return batch:DoOperationAsync({"
                  "function(o, hr, c) log('complete', hr, c) end, "
                  "ErrorOccured = function(o, c) log('error', c, tostring(o)) end, "
                  "Changed = function(o, c) log('changed', c) end}, 6)"),
              "0");
    os::ComPtr<IBatchFileAsyncOperatorCallback> sink;
    // The double stored the sink as a bare IUnknown, so its callback interface has to be queried
    // before the events can be raised.
    ASSERT_EQ(batch->callback.As(&sink), S_OK);
    os::IUnknown* source = static_cast<IBatchFileAsyncOperator*>(batch.Get());
    EXPECT_EQ(sink->Changed(source, 6), S_OK);
    EXPECT_EQ(sink->ErrorOccured(source, 6), S_OK);
    // A null source is accepted, and the handler still receives the failure value and the cookie
    // in their usual positions.
    EXPECT_EQ(sink->Complete(nullptr, -2, 6), S_OK);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "changed 6", "error 6 Mabrin.Torvane.BatchFileAsyncOperator.Class",
                         "complete -2 6"}));
}

}  // namespace
}  // namespace ZkTorvane
