/*
 * Tests the batch callback tracker at three levels: alone, through the CBatchCallbackTrackers set,
 * and inside a whole kernel. The completion rules are checked with small scripts that RunSteps
 * plays on a new tracker, while CTrackCallback logs what it hears so that a case can compare the
 * whole sequence. The other tests call the methods directly, to check refused arguments, detaching
 * a callback, and a tracker that outlives its kernel. A tracker holds itself while tracking, so a
 * test that watches for its end has to complete the batch first.
 */
#include "kernel/batch/BatchCallbackTracker.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/KernelAsyncRequests.h"
#include "kernel/ProxyVerifierInterfaces.h"
#include "kernel/batch/BatchCallbackTrackers.h"
#include "kernel/torvane/WholeKernelTestSupport.h"
#include "testing/CommandHost.h"

namespace ZkTorvane {
namespace {

// Logs what the tracker tells, with items named by their index of
// registration: "item 1", "complete 0".
class CTrackCallback : public IBatchCallbackTrackerCallback {
public:
    using Interfaces = os::InterfaceMap<IBatchCallbackTrackerCallback>;
    // 42 is the cookie the tests pass to TrackAsync, so this checks that the tracker hands it
    // back. An item cookie that is not in items logs nothing.
    HRESULT ItemCalled(IBatchCallbackTracker*, uint32_t cookie, uint32_t itemCookie) override {
        EXPECT_EQ(cookie, 42u);
        for (size_t i = 0; i < items->size(); ++i)
            if ((*items)[i] == itemCookie) log.push_back("item " + std::to_string(i));
        return S_OK;
    }
    // The result goes into the log, which tells a batch completed by a call (0) from one completed
    // by an unregistration (1).
    HRESULT Complete(IBatchCallbackTracker*, HRESULT result, uint32_t cookie) override {
        EXPECT_EQ(cookie, 42u);
        log.push_back("complete " + std::to_string(result));
        return S_OK;
    }
    // Borrowed: set it before the first item is called, and keep the vector alive as long as calls
    // can come. It may grow meanwhile, since the pointer is to the vector and not to its elements.
    const std::vector<uint32_t>* items = nullptr;
    std::vector<std::string> log;

protected:
    ~CTrackCallback() = default;
};

// Counts instead of setting a flag, so that a tracker that leaks (0) and one that reports its end
// twice (2) both fail a check for 1.
class CTrackerOwner : public IBatchCallbackTrackerOwner {
public:
    void OnTrackerDestroyed(CBatchCallbackTracker*) override { ++destroyed; }
    int destroyed = 0;
};

// Runs steps ("track", "register", "call N", "unregister N") on a new tracker
// and answers what the callback heard, a failed step logged as "<step> failed".
std::vector<std::string> RunSteps(const std::vector<std::string>& steps, CTrackerOwner* owner) {
    os::ComPtr<CBatchCallbackTracker> tracker;
    EXPECT_EQ(CBatchCallbackTracker::Create(owner, tracker.Put()), S_OK);
    std::vector<uint32_t> items;
    auto callback = os::ComObject<CTrackCallback>::Create();
    callback->items = &items;
    for (const std::string& step : steps) {
        std::istringstream in(step);
        std::string verb;
        // A step without a number leaves this at 0, and the verbs that take no number do not read
        // it.
        size_t index = 0;
        in >> verb >> index;
        // A misspelt verb matches no branch and keeps this value, so it shows up in the log as a
        // failed step.
        HRESULT hr = E_UNEXPECTED;
        if (verb == "track") {
            hr = tracker->TrackAsync(callback.Get(), 42);
        } else if (verb == "register") {
            uint32_t cookie = 0;
            hr = tracker->RegisterItem(nullptr, &cookie);
            // Pushed in order of registration, so that "call 1" means the second item registered,
            // whatever its cookie is.
            items.push_back(cookie);
        } else if (verb == "call") {
            hr = tracker->SetItemCalled(items.at(index), nullptr, 1, 2);
        } else if (verb == "unregister") {
            hr = tracker->UnregisterItem(items.at(index));
        }
        if (hr != S_OK) callback->log.push_back(step + " failed");
    }
    // A batch still tracking holds its tracker: completed silently, so that
    // the tracker goes with the last reference here.
    tracker->ClearTrackingCallback();
    // The extra item is for scripts that registered nothing: with no item called, the completion
    // check never passes, and the tracker would keep its reference on itself. Calling this one
    // makes it 1 of 1.
    uint32_t extra = 0;
    EXPECT_EQ(tracker->RegisterItem(nullptr, &extra), S_OK);
    items.push_back(extra);
    // Results are ignored, because the cookies of items the script unregistered are refused here.
    // The calls reach no log, as the callback has been dropped.
    for (uint32_t cookie : items) (void)tracker->SetItemCalled(cookie, nullptr, 0, 0);
    return callback->log;
}

// Each case lists its steps and the exact log they must give. For example, with three items and
// two called the count is 2; unregistering item 0 lowers it to 1 against two items left, so
// nothing completes. Were the count left at 2, it would match the two items and complete too
// early.
TEST(BatchCallbackTrackerTest, CompletesOnceEveryRegisteredItemIsCalled) {
    using Log = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        Log expected;
    } cases[] = {
        {"nothing registered: tracking, no call", {"track", "track"}, {"track failed"}},
        {"called in turn",
         {"register", "register", "track", "call 1", "call 0"},
         {"item 1", "item 0", "complete 0"}},
        // In cookie order: the table's first cookie carries generation 1 on index 0,
        // so the second item's cookie (index 1, generation 0) is the lower one.
        {"both called before tracking: reported in TrackAsync",
         {"register", "register", "call 0", "call 1", "track"},
         {"item 1", "item 0", "complete 0"}},
        {"the first called twice does not stand for the second",
         {"register", "register", "track", "call 0", "call 0"},
         {"item 0", "item 0"}},
        {"a called item unregistered does not stand for an uncalled one",
         {"register", "register", "register", "track", "call 0", "call 1", "unregister 0"},
         {"item 0", "item 1"}},
        {"the last uncalled item unregistered completes with 1",
         {"register", "register", "track", "call 0", "unregister 1"},
         {"item 0", "complete 1"}},
        {"a second TrackAsync before completion is refused",
         {"register", "track", "track", "call 0"},
         {"track failed", "item 0", "complete 0"}},
        {"after completion a call is reported but completes nothing",
         {"register", "track", "call 0", "call 0"},
         {"item 0", "complete 0", "item 0"}},
        {"tracking again after completion completes at once",
         {"register", "track", "call 0", "track"},
         {"item 0", "complete 0", "item 0", "complete 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTrackerOwner owner;
        EXPECT_EQ(RunSteps(c.steps, &owner), c.expected);
        // Checked only after RunSteps has returned, since its own reference on the tracker goes
        // with its locals.
        EXPECT_EQ(owner.destroyed, 1) << "the tracker went with its last reference";
    }
}

TEST(BatchCallbackTrackerTest, RefusesBadCookiesAndArguments) {
    os::ComPtr<CBatchCallbackTracker> tracker;
    ASSERT_EQ(CBatchCallbackTracker::Create(nullptr, tracker.Put()), S_OK);
    // The stale cookie is registered and freed before the live one is made, so that the live one
    // takes over its index.
    uint32_t stale = 0;
    uint32_t live = 0;
    ASSERT_EQ(tracker->RegisterItem(nullptr, &stale), S_OK);
    ASSERT_EQ(tracker->UnregisterItem(stale), S_OK);
    ASSERT_EQ(tracker->RegisterItem(nullptr, &live), S_OK);
    // Both cookies agree in their low 24 bits, so only the top byte can tell them apart. Without
    // this the stale rows below would not prove that an old cookie is kept from reaching the new
    // item.
    ASSERT_EQ(live & 0x00FFFFFF, stale & 0x00FFFFFF) << "the index is reused";
    const uint32_t unknown = 0x00123456;
    // Zero is refused as an argument, while a cookie that is merely not registered fails. The
    // three methods that take an item's cookie must agree on this.
    struct Case {
        uint32_t cookie;
        HRESULT expected;
    } cases[] = {{0, E_INVALIDARG}, {stale, E_FAIL}, {unknown, E_FAIL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cookie);
        EXPECT_EQ(tracker->SetItemCalled(c.cookie, nullptr, 1, 2), c.expected);
        EXPECT_EQ(tracker->GetItemCalledInfo(c.cookie, nullptr, nullptr, nullptr), c.expected);
        EXPECT_EQ(tracker->UnregisterItem(c.cookie), c.expected);
    }
    // Odd starting values that the call must leave alone: 7 + 8 stays 15 if neither output is
    // written.
    uint32_t first = 7;
    uint32_t second = 8;
    EXPECT_EQ(tracker->GetItemCalledInfo(live, nullptr, &first, &second), S_FALSE);
    EXPECT_EQ(first + second, 15u) << "outputs untouched while uncalled";
    EXPECT_EQ(tracker->RegisterItem(nullptr, nullptr), E_INVALIDARG);

    // Find by that very pointer; nulls refused.
    auto object = os::ComObject<CTrackCallback>::Create();
    // FindItem compares pointers and not COM identity, so the same interface pointer has to be
    // used for registering and for searching.
    os::IUnknown* unknownOf = static_cast<IBatchCallbackTrackerCallback*>(object.Get());
    uint32_t item = 0;
    ASSERT_EQ(tracker->RegisterItem(unknownOf, &item), S_OK);
    uint32_t found = 0;
    EXPECT_EQ(tracker->FindItem(unknownOf, &found), S_OK);
    EXPECT_EQ(found, item);
    EXPECT_EQ(tracker->FindItem(nullptr, &found), E_INVALIDARG);
    EXPECT_EQ(tracker->FindItem(unknownOf, nullptr), E_INVALIDARG);
    // The tracker itself serves as a valid object that was never registered, which gives E_FAIL
    // and not E_INVALIDARG.
    EXPECT_EQ(tracker->FindItem(tracker.Get(), &found), E_FAIL);
    uint32_t* cookies = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(tracker->FindItems(unknownOf, &cookies, &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(cookies[0], item);
    EXPECT_EQ(tracker->FreeItemArray(cookies), S_OK);
    // The array was freed just above, so cookies is stale here; FindItems resets both outputs
    // before it searches, and a miss leaves nothing to free.
    EXPECT_EQ(tracker->FindItems(tracker.Get(), &cookies, &count), S_FALSE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(tracker->FindItems(nullptr, &cookies, &count), E_INVALIDARG);
    EXPECT_EQ(tracker->FreeItemArray(nullptr), E_INVALIDARG);

    // The stored result and values come back; UnregisterAllItem forgets them.
    ASSERT_EQ(tracker->SetItemCalled(item, unknownOf, 3, 4), S_OK);
    // A plain pointer, because GetItemCalledInfo adds no reference and so there is none to
    // release.
    os::IUnknown* result = nullptr;
    EXPECT_EQ(tracker->GetItemCalledInfo(item, &result, &first, &second), S_OK);
    EXPECT_EQ(result, unknownOf);
    // 3 * 10 + 4 gives 34; swapped values would give 43.
    EXPECT_EQ(first * 10 + second, 34u);
    EXPECT_EQ(tracker->UnregisterAllItem(), S_OK);
    // The cookie was freed together with its item, so it now counts as unregistered, not as
    // uncalled.
    EXPECT_EQ(tracker->GetItemCalledInfo(item, nullptr, nullptr, nullptr), E_FAIL);
}

TEST(BatchCallbackTrackerTest, TheKernelDetachesACallbackFromEveryTracker) {
    zk::testing::CommandHost host;
    ASSERT_TRUE(host.Init());
    CBatchCallbackTrackers trackers(&host.executor());
    os::ComPtr<IBatchCallbackTracker> first;
    os::ComPtr<IBatchCallbackTracker> second;
    ASSERT_EQ(trackers.CreateBatchCallbackTracker(first.Put()), S_OK);
    ASSERT_EQ(trackers.CreateBatchCallbackTracker(second.Put()), S_OK);
    // Creation wants an empty output pointer: one that already holds a tracker is refused, so it
    // is not overwritten.
    IBatchCallbackTracker* held = first.Get();
    EXPECT_EQ(trackers.CreateBatchCallbackTracker(&held), E_INVALIDARG);
    EXPECT_EQ(trackers.CreateBatchCallbackTracker(nullptr), E_INVALIDARG);
    // The two refused creations above have added nothing to the set.
    EXPECT_EQ(trackers.GetCount(), 2u);

    auto callback = os::ComObject<CTrackCallback>::Create();
    // Sized up front because the addresses of its elements are passed as outputs below. The two
    // cookies come from two trackers with a table each, so they may be equal.
    std::vector<uint32_t> items(2);
    callback->items = &items;
    ASSERT_EQ(first->RegisterItem(nullptr, &items[0]), S_OK);
    // Its one item is still uncalled, so the batch stays open with the callback attached.
    ASSERT_EQ(first->TrackAsync(callback.Get(), 42), S_OK);
    // The callback registered as an item, through an interface of its own.
    ASSERT_EQ(second->RegisterItem(static_cast<IBatchCallbackTrackerCallback*>(callback.Get()),
                                   &items[1]),
              S_OK);
    // The concrete type is needed for GetTrackingCallback, which the interface does not offer. The
    // cast relies on the set making CBatchCallbackTracker objects.
    os::ComPtr<CBatchCallbackTracker> firstTracker(
        static_cast<CBatchCallbackTracker*>(first.Get()));
    uint32_t cookie = 0;
    EXPECT_TRUE(os::IsSameObject(firstTracker->GetTrackingCallback(&cookie), callback.Get()));
    EXPECT_EQ(cookie, 42u);
    // One call undoes both ties: the first tracker loses its tracking callback, and the second
    // loses the item that holds the same object.
    EXPECT_EQ(trackers.ReleaseBatchCallbackTracker(callback.Get()), S_FALSE) << "no command";
    EXPECT_EQ(firstTracker->GetTrackingCallback(&cookie), nullptr);
    EXPECT_EQ(cookie, 0u);
    // This extra reference has to go, or the first tracker would still be in the set at the last
    // count.
    firstTracker = nullptr;
    EXPECT_EQ(trackers.ReleaseBatchCallbackTracker(nullptr), E_INVALIDARG);
    EXPECT_EQ(second->GetItemCalledInfo(items[1], nullptr, nullptr, nullptr), E_FAIL);
    // This also completes the batch, 1 of 1, and so drops the tracker's reference on itself.
    // Without it, clearing first below would not end the tracker and the count would stay at 2.
    ASSERT_EQ(first->SetItemCalled(items[0], nullptr, 0, 0), S_OK);
    EXPECT_TRUE(callback->log.empty()) << "the callback was detached";

    first = nullptr;
    EXPECT_EQ(trackers.GetCount(), 1u) << "a tracker leaves the set when it goes";
    host.executor().Shutdown();
}

// Being called at all is the failure: the test that uses it cancels the check before it can
// complete.
class CCheckCallback : public IVerifyProxyCallback {
public:
    using Interfaces = os::InterfaceMap<IVerifyProxyCallback>;
    HRESULT Complete(os::IUnknown*, HRESULT, uint32_t) override {
        ADD_FAILURE() << "a cancelled check called back";
        return S_OK;
    }

protected:
    ~CCheckCallback() = default;
};

class BatchCallbackTrackerKernelTest : public testing::WholeKernelTest {};

TEST_F(BatchCallbackTrackerKernelTest, ATrackerReleasedAfterItsKernelReachesNoKernel) {
    os::ComPtr<IBatchCallbackTracker> tracker;
    ASSERT_EQ(m_kernel->CreateBatchCallbackTracker(tracker.Put()), S_OK);
    uint32_t cookie = 0;
    ASSERT_EQ(tracker->RegisterItem(nullptr, &cookie), S_OK);
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    // The fixture's pointers are dropped while the tracker is still held, so that it is the one to
    // go last.
    m_taskMgr = nullptr;
    m_kernel = nullptr;
    // Still usable, and its end tells nobody.
    EXPECT_EQ(tracker->SetItemCalled(cookie, nullptr, 1, 2), S_OK);
    // The last release runs FinalRelease, which would call an owner that is gone had the tie not
    // been cut.
    tracker = nullptr;
}

TEST_F(BatchCallbackTrackerKernelTest, ReleasingACallbackCancelsTheCommandsBoundToIt) {
    const uint64_t checking = 4;
    m_engine.te_ctl_set_answer_values("query_verify_proxy_result", &checking, 1);
    os::ComPtr<IProxyInfo> proxy;
    ASSERT_EQ(m_kernel->CreateProxyInfoSetting(proxy.Put()), S_OK);
    os::ComPtr<IProxyVerifier> verifier;
    ASSERT_EQ(m_kernel->CreateProxyVerifier(proxy.Get(), verifier.Put()), S_OK);
    auto callback = os::ComObject<CCheckCallback>::Create();
    // The check has to be still pending here; one that ended at once would leave no command to
    // cancel.
    ASSERT_EQ(verifier->VerifyAsync(callback.Get(), 1), E_PENDING);
    // S_OK means a command bound to the callback was cancelled; the second call finds none left
    // and answers S_FALSE.
    EXPECT_EQ(m_kernel->ReleaseBatchCallbackTracker(callback.Get()), S_OK);
    EXPECT_EQ(m_kernel->ReleaseBatchCallbackTracker(callback.Get()), S_FALSE);
}

}  // namespace
}  // namespace ZkTorvane
