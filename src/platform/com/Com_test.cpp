/*
 * Exercises reference counting and interface lookup on small implementations made through
 * ComObject. Each test watches an object's life from outside, either through a destruction counter
 * or through a log of strings that outlives the object. Counts are read with a paired AddRef and
 * Release, and results are compared as raw addresses where the path to an interface matters. The
 * last part embeds one object in another and checks that references to the inner one count on the
 * outer.
 */
#include "platform/com/Com.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace os {
namespace {

struct IBase : IUnknown {
    static constexpr IID kIid = MakeGuid("6A1F0C2E-3B4D-4E5F-8A9B-0C1D2E3F4A5B");
    virtual int Base() = 0;

protected:
    // Protected and not virtual, so deleting through an interface pointer does not compile; an
    // object ends through Release.
    ~IBase() = default;
};
struct IFoo : IBase {
    static constexpr IID kIid = MakeGuid("1B2C3D4E-5F60-4718-9A2B-3C4D5E6F7081");
    virtual int Foo() = 0;

protected:
    ~IFoo() = default;
};
struct IBar : IBase {
    static constexpr IID kIid = MakeGuid("2C3D4E5F-6071-4829-AB3C-4D5E6F708192");
    virtual int Bar() = 0;

protected:
    ~IBar() = default;
};
// In no interface map here, so a query for it must fail.
constexpr IID kIidOther = MakeGuid("3D4E5F60-7182-493A-BC4D-5E6F708192A3");

// IBase is inherited twice, so the map names the path to it.
class CFooBar : public IFoo, public IBar {
public:
    using Interfaces = InterfaceMap<IFoo, IBar, Via<IBase, IFoo>>;
    // The counter belongs to the test and may be shared by several objects, so it adds up the
    // destructions of all of them.
    explicit CFooBar(int* destroyed) : m_destroyed(destroyed) {}
    int Base() override { return 1; }
    int Foo() override { return 2; }
    int Bar() override { return 3; }

protected:
    ~CFooBar() { ++*m_destroyed; }

private:
    int* m_destroyed;
};

// The count an object has, read by adding and dropping one reference.
uint32_t RefCount(IUnknown* p) {
    // Release answers the count that is left, so an object held once goes 1, 2, 1 and gives 1. The
    // caller must hold a reference, or the Release would delete the object.
    p->AddRef();
    return p->Release();
}

TEST(ComTest, QueryInterfaceAnswersEveryMapEntryWithAReference) {
    int destroyed = 0;
    ComPtr<CFooBar> impl = ComObject<CFooBar>::Create(&destroyed);
    IFoo* foo = impl.Get();
    struct Case {
        const char* name;
        IID iid;
        void* expected;
    } cases[] = {
        {"IFoo", IFoo::kIid, static_cast<IFoo*>(impl.Get())},
        {"IBar", IBar::kIid, static_cast<IBar*>(impl.Get())},
        {"IBase via IFoo", IBase::kIid, static_cast<IBase*>(static_cast<IFoo*>(impl.Get()))},
        {"IUnknown", IUnknown::kIid, static_cast<IUnknown*>(static_cast<IFoo*>(impl.Get()))},
    };
    // The expected addresses are made with the same casts the map uses: IBase and IUnknown each
    // occur twice in CFooBar, and both must come out through the IFoo side.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* p = nullptr;
        ASSERT_EQ(foo->QueryInterface(c.iid, &p), S_OK);
        EXPECT_EQ(p, c.expected);
        // One reference is held by impl and one was added by the query.
        EXPECT_EQ(RefCount(foo), 2u);
        // The cast from a bare pointer relies on IUnknown lying at the start of each interface, as
        // these single-inheritance chains place it.
        static_cast<IUnknown*>(p)->Release();
    }
    EXPECT_EQ(RefCount(foo), 1u);
    EXPECT_EQ(static_cast<IBar*>(impl.Get())->Bar(), 3);
    impl = nullptr;
    EXPECT_EQ(destroyed, 1);
}

TEST(ComTest, IdentityIsTheSameThroughEitherInterface) {
    int destroyed = 0;
    ComPtr<CFooBar> a = ComObject<CFooBar>::Create(&destroyed);
    ComPtr<CFooBar> b = ComObject<CFooBar>::Create(&destroyed);
    IFoo* fooA = a.Get();
    IBar* barA = a.Get();
    ComPtr<IUnknown> viaFoo;
    ComPtr<IUnknown> viaBar;
    ASSERT_EQ(fooA->QueryInterface(IUnknown::kIid, viaFoo.PutVoid()), S_OK);
    ASSERT_EQ(barA->QueryInterface(IUnknown::kIid, viaBar.PutVoid()), S_OK);
    // Both queries end in the first map entry, so asking through IBar still gives the IUnknown on
    // the IFoo side.
    EXPECT_EQ(viaFoo.Get(), viaBar.Get());
    EXPECT_NE(static_cast<void*>(fooA), static_cast<void*>(barA));  // the test needs two addresses

    EXPECT_TRUE(IsSameObject(fooA, barA));
    EXPECT_FALSE(IsSameObject(fooA, static_cast<IBar*>(b.Get())));
    EXPECT_FALSE(IsSameObject(fooA, nullptr));
    EXPECT_TRUE(IsSameObject(nullptr, nullptr));
    // These two hold a reference each; without dropping them the count below would be 3.
    viaFoo = nullptr;
    viaBar = nullptr;
    EXPECT_EQ(RefCount(fooA), 1u);
}

TEST(ComTest, NullIidAnswersImplementationWithoutReference) {
    int destroyed = 0;
    ComPtr<CFooBar> impl = ComObject<CFooBar>::Create(&destroyed);
    IBar* bar = impl.Get();
    void* p = nullptr;
    ASSERT_EQ(bar->QueryInterface(kNullGuid, &p), S_OK);
    // The answer is the address of the implementation, not of the IBar part that was asked.
    EXPECT_EQ(p, static_cast<void*>(impl.Get()));
    EXPECT_EQ(ImplementationOf<CFooBar>(bar), impl.Get());
    EXPECT_EQ(ImplementationOf<CFooBar>(static_cast<IBar*>(nullptr)), nullptr);
    // Neither query added a reference, so nothing has to be released for p.
    EXPECT_EQ(RefCount(bar), 1u);
}

TEST(ComTest, UnknownInterfaceAnswersNoInterfaceAndNull) {
    int destroyed = 0;
    ComPtr<CFooBar> impl = ComObject<CFooBar>::Create(&destroyed);
    IFoo* foo = impl.Get();
    // Starts out non-null, so the check below proves that a failed query clears the output.
    void* p = foo;
    EXPECT_EQ(foo->QueryInterface(kIidOther, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(foo->QueryInterface(IBar::kIid, nullptr), E_POINTER);
    ComPtr<IBar> bar;
    // An empty pointer has nothing to query and gives E_POINTER before the output is touched.
    EXPECT_EQ(ComPtr<IUnknown>().As(&bar), E_POINTER);
    EXPECT_EQ(RefCount(foo), 1u);
}

// A final step that takes and drops a reference to itself (as unregistering
// through a smart pointer does) must not delete the object a second time.
class CSelfReferencing : public IFoo {
public:
    using Interfaces = InterfaceMap<IFoo>;
    explicit CSelfReferencing(std::vector<std::string>* log) : m_log(log) {}
    int Base() override { return 0; }
    int Foo() override { return 0; }

protected:
    // Protected, so that ComObject, which derives from this class, can find it; a private one
    // would fail the requires check and be skipped without an error.
    void FinalRelease() {
        ComPtr<IFoo> self(this);
        // Release holds the count at 1 during this step and self makes it 2. RefCount goes to 3
        // and back, so the log reads 2. When self goes, the count falls to 1, not 0, and no second
        // delete starts.
        m_log->push_back("final release, count " + std::to_string(RefCount(self.Get())));
    }
    ~CSelfReferencing() { m_log->push_back("destructor"); }

private:
    std::vector<std::string>* m_log;
};

TEST(ComTest, FinalReleaseHoldsCountSoNestedReleaseDoesNotDeleteTwice) {
    std::vector<std::string> log;
    ComPtr<CSelfReferencing> object = ComObject<CSelfReferencing>::Create(&log);
    object = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{"final release, count 2", "destructor"}));
}

// Records every count step it is told of.
class CStepRecording : public IFoo {
public:
    using Interfaces = InterfaceMap<IFoo>;
    explicit CStepRecording(std::vector<std::string>* log) : m_log(log) {}
    int Base() override { return 0; }
    int Foo() override { return 0; }

protected:
    // Must not take a reference without a stopping condition, since each count step made here
    // calls the hook again.
    void OnReferenceStep(uint32_t from, uint32_t to) {
        m_log->push_back(std::to_string(from) + "->" + std::to_string(to));
    }
    ~CStepRecording() { m_log->push_back("destructor"); }

private:
    std::vector<std::string>* m_log;
};

TEST(ComTest, ReferenceStepHookSeesEveryLiveStepIncludingQueryInterface) {
    std::vector<std::string> log;
    ComPtr<CStepRecording> object = ComObject<CStepRecording>::Create(&log);
    {
        ComPtr<IFoo> foo;
        ASSERT_EQ(object.As(&foo), S_OK);
        ComPtr<IFoo> copy = foo;
    }
    object = nullptr;
    // The new object starts at 1 without a step. The query gives 1->2 and the copy 2->3; the scope
    // then drops copy before foo, giving 3->2 and 2->1. The last step to 0 is not reported, so the
    // destructor's entry follows directly.
    EXPECT_EQ(log, (std::vector<std::string>{"1->2", "2->3", "3->2", "2->1", "destructor"}));
}

TEST(ComPtrTest, PutReleasesOldValueAndMovesKeepCounts) {
    int destroyed = 0;
    // The converting move takes over the reference Create returned, so the count stays 1.
    ComPtr<IFoo> foo = ComObject<CFooBar>::Create(&destroyed);
    ComPtr<CFooBar> other = ComObject<CFooBar>::Create(&destroyed);
    IFoo** slot = foo.Put();
    EXPECT_EQ(destroyed, 1);  // the old value went before the callee fills the slot
    EXPECT_EQ(*slot, nullptr);
    *slot = other.Detach();  // a callee hands over its reference
    // The raw assignment stored the pointer without an AddRef, and Detach gave it up without a
    // Release, so the single reference only changed hands.
    EXPECT_EQ(RefCount(foo.Get()), 1u);

    ComPtr<IFoo> moved = std::move(foo);
    EXPECT_EQ(foo.Get(), nullptr);
    EXPECT_EQ(RefCount(moved.Get()), 1u);
    ComPtr<IFoo> copy = moved;
    EXPECT_EQ(RefCount(moved.Get()), 2u);
    ComPtr<IBar> bar;
    ASSERT_EQ(moved.As(&bar), S_OK);
    EXPECT_EQ(bar->Bar(), 3);
    // Held by moved, copy and bar, the last through the reference the query added.
    EXPECT_EQ(RefCount(moved.Get()), 3u);
    copy = nullptr;
    bar = nullptr;
    moved = nullptr;
    // One destruction came from Put and the other from dropping the last of the three references.
    EXPECT_EQ(destroyed, 2);
}

}  // namespace
}  // namespace os

namespace os {
namespace {

// Embedded in a CFooBar-like outer; answers only IBar.
class CInner : public IBar {
public:
    using Interfaces = InterfaceMap<IBar>;
    int Base() override { return 10; }
    int Bar() override { return 11; }

protected:
    ~CInner() = default;
};

class COuter : public IFoo {
public:
    using Interfaces = InterfaceMap<IFoo>;
    // The outer is still under construction here, which is fine because inner only stores the
    // pointer; no reference may be taken through it until the outer is complete.
    explicit COuter(int* destroyed) : inner(static_cast<IFoo*>(this)), m_destroyed(destroyed) {}
    int Base() override { return 1; }
    int Foo() override { return 2; }
    // A plain member, so it has no count of its own and is destroyed together with the outer.
    ContainedObject<CInner> inner;

protected:
    ~COuter() { ++*m_destroyed; }

private:
    int* m_destroyed;
};

TEST(ContainedObjectTest, AnswersItsOwnMapAndCountsAreTheOuters) {
    int destroyed = 0;
    ComPtr<COuter> outer = ComObject<COuter>::Create(&destroyed);
    ComPtr<IBar> bar;
    // The query finds IBar in the inner map but adds the reference to the outer, whose count
    // becomes 2.
    ASSERT_EQ(outer->inner.QueryInterface(IBar::kIid, bar.PutVoid()), S_OK);
    EXPECT_EQ(bar->Bar(), 11);
    ComPtr<IFoo> foo;
    // The inner object does not pass unknown interfaces on to its outer, so IFoo cannot be reached
    // from here although the outer has it.
    EXPECT_EQ(outer->inner.QueryInterface(IFoo::kIid, foo.PutVoid()), E_NOINTERFACE);
    outer = nullptr;
    EXPECT_EQ(destroyed, 0) << "the inner reference keeps the outer alive";
    // This Release is forwarded to the outer and takes its count from 1 to 0, which deletes the
    // outer with the inner inside it.
    bar = nullptr;
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace os
