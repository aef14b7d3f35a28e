/*
 * Exercises CEventListenerList from outside, by attaching listeners, firing events and comparing
 * the strings they logged. Most listeners write into one shared vector, which makes the order
 * between different listeners visible as well as the set of those called. The cases cover order
 * and duplicates, refused objects, changes to the list during a fire, and the release of
 * references.
 */
#include "foundation/EventListenerList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/events/KernelTestSupport.h"

namespace ZkTorvane {
namespace {

using testing::CEventLog;

// The prefix tells listeners apart in the shared log: name "A" and FatalError with flag 1 give
// "A:FatalError 1". The vector is held by plain pointer, so it has to outlive every fire.
os::ComPtr<CEventLog> Listener(std::vector<std::string>* log, const std::string& name) {
    os::ComPtr<CEventLog> listener = os::ComObject<CEventLog>::Create();
    listener->sharedLog = log;
    listener->prefix = name + ":";
    return listener;
}

// CEventLog reaches IUnknown through fourteen bases, so a direct conversion would be ambiguous;
// naming one base settles which one is meant.
os::IUnknown* Unknown(const os::ComPtr<CEventLog>& listener) {
    return static_cast<ITorvaneEvents*>(listener.Get());
}

TEST(EventListenerListTest, FiresInAttachOrderOncePerListenerAndKeepsOrderAfterDetach) {
    std::vector<std::string> log;
    auto a = Listener(&log, "A"), b = Listener(&log, "B"), c = Listener(&log, "C");
    CEventListenerList<ITorvaneEvents> list;
    for (const auto* listener : {&a, &b, &c}) EXPECT_EQ(list.Attach(Unknown(*listener)), 1);
    // Through another face of the same object: still one listener.
    EXPECT_EQ(list.Attach(static_cast<ICrashEvents*>(a.Get())), 1);
    // Four attaches answered 1, yet the count is 3, because the second face of A was recognised as
    // the same object.
    EXPECT_EQ(list.GetCount(), 3u);
    // CEventLog answers E_FAIL to every event, so S_OK here shows that a listener's result neither
    // stops the fire nor becomes its result.
    EXPECT_EQ(list.Fire(&ITorvaneEvents::FatalError, nullptr, 1u), S_OK);
    EXPECT_EQ(log,
              (std::vector<std::string>{"A:FatalError 1", "B:FatalError 1", "C:FatalError 1"}));

    log.clear();
    EXPECT_EQ(list.Detach(Unknown(b)), 1);
    EXPECT_EQ(list.Detach(Unknown(b)), 1) << "answers 1 also when not attached";
    (void)list.Fire(&ITorvaneEvents::Initialized, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"A:Initialized", "C:Initialized"}));
}

// Answers no listener interface at all.
class CNoListener : public os::IUnknown {
public:
    using Interfaces = os::InterfaceMap<os::IUnknown>;

protected:
    ~CNoListener() = default;
};

TEST(EventListenerListTest, RefusesNullAndObjectsWithoutItsInterface) {
    CEventListenerList<ITorvaneEvents> list;
    auto other = os::ComObject<CNoListener>::Create();
    EXPECT_EQ(list.Attach(nullptr), 0);
    // The object is valid but does not answer ITorvaneEvents. Detach gives 0 for it too, unlike
    // the 1 for a suitable listener that is not attached.
    EXPECT_EQ(list.Attach(other.Get()), 0);
    EXPECT_EQ(list.Detach(nullptr), 0);
    EXPECT_EQ(list.Detach(other.Get()), 0);
    EXPECT_EQ(list.GetCount(), 0u);
}

// Detaches the next listener and attaches a new one from inside the event.
class CReentrantListener : public ITorvaneEvents {
public:
    using Interfaces = os::InterfaceMap<ITorvaneEvents>;
    // Runs in the middle of a fire. The victim was attached after this listener, so it has not
    // been called yet when it is detached.
    HRESULT Initialized(ITorvane*) override {
        log->push_back("R");
        (void)list->Detach(victim);
        (void)list->Attach(late);
        // The victim may be destroyed once the fire is over, so the plain pointer is not kept.
        victim = nullptr;
        return S_OK;
    }
    HRESULT Uninitializing(ITorvane*) override { return S_OK; }
    HRESULT Uninitialized(ITorvane*) override { return S_OK; }
    HRESULT BusyStateChanged() override { return S_OK; }
    HRESULT FatalError(ITorvane*, uint32_t) override { return S_OK; }
    HRESULT PropertyChanged(ITorvane*, uint32_t) override { return S_OK; }

    CEventListenerList<ITorvaneEvents>* list = nullptr;
    os::IUnknown* victim = nullptr;
    os::IUnknown* late = nullptr;
    std::vector<std::string>* log = nullptr;

protected:
    ~CReentrantListener() = default;
};

TEST(EventListenerListTest, AFireWorksOnItsSnapshot) {
    // Enough listeners that the snapshot leaves its inline room.
    for (const size_t before : {size_t{0}, size_t{9}}) {
        // Names the value of before in a failure message, since both rounds share the same
        // expectations.
        SCOPED_TRACE(before);
        std::vector<std::string> log;
        CEventListenerList<ITorvaneEvents> list;
        std::vector<os::ComPtr<CEventLog>> others;
        for (size_t i = 0; i < before; ++i) {
            others.push_back(Listener(&log, "O"));
            (void)list.Attach(Unknown(others.back()));
        }
        auto reentrant = os::ComObject<CReentrantListener>::Create();
        auto victim = Listener(&log, "V");
        auto late = Listener(&log, "L");
        reentrant->list = &list;
        reentrant->log = &log;
        reentrant->late = Unknown(late);
        (void)list.Attach(reentrant.Get());
        (void)list.Attach(Unknown(victim));
        // Has to be read before the ComPtr below is cleared.
        reentrant->victim = Unknown(victim);
        // Only the list and then the snapshot keep the victim alive.
        victim = nullptr;

        (void)list.Fire(&ITorvaneEvents::Initialized, nullptr);
        // For before = 9 this gives nine "O:Initialized" entries, then "R", then "V:Initialized":
        // eleven in all, with no entry from L.
        std::vector<std::string> expected(before, "O:Initialized");
        expected.push_back("R");
        expected.push_back("V:Initialized");  // detached during the fire, still in its snapshot
        EXPECT_EQ(log, expected) << "the late listener waits for the next fire";

        log.clear();
        reentrant->late = nullptr;
        (void)list.Fire(&ITorvaneEvents::Uninitialized, nullptr);
        // L was attached during the first fire and so stands last. The reentrant listener logs
        // nothing for this event, so with before = 0 the only entry is L's.
        EXPECT_EQ(log.back(), "L:Uninitialized");
    }
}

TEST(EventListenerListTest, ReleaseListenersEmptiesTheListAndDropsItsReferences) {
    std::vector<std::string> log;
    auto a = Listener(&log, "A");
    CEventListenerList<ITorvaneEvents> list;
    (void)list.Attach(Unknown(a));
    list.ReleaseListeners();
    (void)list.Fire(&ITorvaneEvents::Initialized, nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(list.GetCount(), 0u);
    // The one reference left is held by a itself; a higher count would mean that the list had kept
    // its own.
    EXPECT_EQ(a->references, 1u) << "the list's reference is gone";
}

}  // namespace
}  // namespace ZkTorvane
