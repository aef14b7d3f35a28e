/*
 * Exercises the event firer with real reference-counted listeners. A CEventLog joins all fourteen
 * lists and records what it hears, while two small local classes stand for an object with one
 * listener interface and an object with none. Reference counts show which lists hold an object,
 * and the log shows which events reached it.
 */
#include "kernel/events/TorvaneEventFirer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/KernelResults.h"
#include "kernel/events/KernelTestSupport.h"

namespace ZkTorvane {
namespace {

using testing::CEventLog;

// Answers only the speed-limit status interface.
class CSpeedLimitListener : public ISpeedLimitStatusInfoEvents {
public:
    using Interfaces = os::InterfaceMap<ISpeedLimitStatusInfoEvents>;
    HRESULT SpeedLimitStatusInfoChanged(ITorvane*) override {
        ++heard;
        return S_OK;
    }
    // Counts calls, so the test can tell that the event was delivered and not just that
    // AttachEvent succeeded.
    int heard = 0;

protected:
    ~CSpeedLimitListener() = default;
};

TEST(TorvaneEventFirerTest, AttachEventJoinsEveryListTheObjectAnswers) {
    CTorvaneEventFirer firer;
    auto all = os::ComObject<CEventLog>::Create();
    os::IUnknown* unknown = static_cast<ITorvaneEvents*>(all.Get());
    EXPECT_EQ(firer.AttachEvent(unknown), S_OK);
    // A repeated attach still answers S_OK but must not add a second entry, or one event would be
    // heard twice.
    EXPECT_EQ(firer.AttachEvent(unknown), S_OK);
    // Fifteen is one reference for the test's own pointer plus one for each of the fourteen lists.
    EXPECT_EQ(all->references, 15u) << "one reference per list, once";
    (void)firer.List<ICrashEvents>().Fire(&ICrashEvents::Restarted, nullptr);
    (void)firer.List<IBandwidthEvents>().Fire(&IBandwidthEvents::Changed, nullptr, 6u);
    EXPECT_EQ(all->log, (std::vector<std::string>{"Restarted", "Changed 6"}));
    EXPECT_EQ(firer.DetachEvent(unknown), S_OK);
    // Only the test's own reference is left, so DetachEvent reached every list and not just the
    // first.
    EXPECT_EQ(all->references, 1u);

    auto one = os::ComObject<CSpeedLimitListener>::Create();
    EXPECT_EQ(firer.AttachEvent(one.Get()), S_OK);
    (void)firer.List<ISpeedLimitStatusInfoEvents>().Fire(
        &ISpeedLimitStatusInfoEvents::SpeedLimitStatusInfoChanged, nullptr);
    EXPECT_EQ(one->heard, 1);
}

// Answers no listener interface.
class CStranger : public os::IUnknown {
public:
    using Interfaces = os::InterfaceMap<os::IUnknown>;

protected:
    ~CStranger() = default;
};

TEST(TorvaneEventFirerTest, RefusesNullAndObjectsNoListTakes) {
    CTorvaneEventFirer firer;
    auto stranger = os::ComObject<CStranger>::Create();
    EXPECT_EQ(firer.AttachEvent(nullptr), E_INVALIDARG);
    EXPECT_EQ(firer.DetachEvent(nullptr), E_INVALIDARG);
    // The object is valid but each list declines it, so the sum is 0 and the code differs from the
    // one for null.
    EXPECT_EQ(firer.AttachEvent(stranger.Get()), kNoEventListTookListener);
    EXPECT_EQ(firer.DetachEvent(stranger.Get()), kNoEventListTookListener);
}

TEST(TorvaneEventFirerTest, ReleaseStatusListenersKeepsTheOtherSevenLists) {
    CTorvaneEventFirer firer;
    auto all = os::ComObject<CEventLog>::Create();
    ASSERT_EQ(firer.AttachEvent(static_cast<ITorvaneEvents*>(all.Get())), S_OK);
    firer.ReleaseStatusListeners();
    // One reference is the test's own. Of the fourteen lists six were released, which leaves
    // eight.
    EXPECT_EQ(all->references, 1u + 8u);
    (void)firer.List<IDhtStatusEvents>().Fire(&IDhtStatusEvents::DhtStatusChanged, nullptr);
    (void)firer.List<IFlowRateEvents>().Fire(&IFlowRateEvents::FlowRateChanged, nullptr, 1u);
    // The DHT event leaves no trace because its list is empty by now, while the flow-rate list
    // still delivers.
    EXPECT_EQ(all->log, std::vector<std::string>{"FlowRateChanged 1"});
}

TEST(TorvaneEventFirerTest, Crashed2VetoesWhenTheSharedAnswerHoldsOne) {
    // With {1, -1} the second listener leaves the 1 standing. With {1, 0} it overwrites the 1, but
    // the veto was already taken.
    struct Case {
        std::vector<int32_t> answers;  // -1: the listener leaves the answer alone
        int32_t veto;
    } cases[] = {
        {{}, 0},      {{1, -1}, 1}, {{1, 0}, 1},  // 1 after the first listener returned
        {{0, -1}, 0}, {{-1, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.answers));
        CTorvaneEventFirer firer;
        std::vector<os::ComPtr<CEventLog>> listeners;
        for (int32_t answer : c.answers) {
            listeners.push_back(os::ComObject<CEventLog>::Create());
            listeners.back()->vetoAnswer = answer;
            ASSERT_EQ(firer.AttachEvent(static_cast<ITorvaneEvents*>(listeners.back().Get())),
                      S_OK);
        }
        // Starts at a value that is neither answer, so the case without listeners proves that
        // FireCrashed2 writes 0 itself.
        int32_t veto = -5;
        EXPECT_EQ(firer.FireCrashed2(nullptr, &veto), S_OK);
        EXPECT_EQ(veto, c.veto);
    }
}

TEST(TorvaneEventFirerTest, PropertyChangedReachesTheKernelListeners) {
    CTorvaneEventFirer firer;
    auto all = os::ComObject<CEventLog>::Create();
    ASSERT_EQ(firer.AttachEvent(static_cast<ITorvaneEvents*>(all.Get())), S_OK);
    EXPECT_EQ(firer.FireTorvanePropertyChanged(nullptr, 303), S_OK);
    EXPECT_EQ(all->log, std::vector<std::string>{"PropertyChanged 303"});
}

}  // namespace
}  // namespace ZkTorvane
