/*
 * Checks the enumerators that the category tree hands out: they walk a snapshot with a cursor of
 * their own, whatever happens to the tree later. The fixture builds a root with three children and
 * takes one enumerator before each test. Elements come back with a reference that the caller owns,
 * so the tests put them into ComPtrs without adding another.
 */
#include "category/EnumCategory.h"

#include <gtest/gtest.h>

#include "category/CategoryTestSupport.h"

namespace ZkTorvane {
namespace {

using testing::CategoryRun;

// The member order matters: the run takes the fixture's address, and destruction goes backwards,
// so the enumerator is released first, then the run, then the storage.
class EnumCategoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fixture.Init());
        m_run.Start();
        for (const char16_t* name : {u"A", u"B", u"C"}) m_run.Child(m_run.Root(), -1, name);
        ASSERT_EQ(m_run.Root()->EnumChild(m_enum.Put()), S_OK);
    }
    // Returns a borrowed pointer; the tree keeps the reference.
    ICategory* At(size_t i) { return m_run.Root()->GetChildAt(i); }
    // Next(count) into fresh slots; the fetched elements in order.
    std::vector<os::ComPtr<ICategory>> Next(IEnumCategory* e, uint32_t count, HRESULT expected) {
        // The slots start as null because Next refuses a slot that already holds a pointer.
        std::vector<ICategory*> slots(count, nullptr);
        uint32_t fetched = 99;
        EXPECT_EQ(e->Next(count, slots.data(), &fetched), expected);
        std::vector<os::ComPtr<ICategory>> out;
        for (uint32_t i = 0; i < fetched; ++i) *out.emplace_back().Put() = slots[i];
        return out;
    }

    testing::TaskStorageFixture m_fixture;
    CategoryRun m_run{&m_fixture};
    os::ComPtr<IEnumCategory> m_enum;
};

TEST_F(EnumCategoryTest, NextSkipResetAndCloneWalkASnapshot) {
    auto first = Next(m_enum.Get(), 1, S_OK);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].Get(), At(0));
    os::ComPtr<IEnumCategory> clone;
    ASSERT_EQ(m_enum->Clone(clone.Put()), S_OK);
    // The tree changes; neither enumerator does.
    ASSERT_EQ(m_run.Root()->DestroyChild(2), S_OK);
    // The clone starts at the original's cursor, behind A. It still yields B and C, although C has
    // just been destroyed in the tree.
    auto fromClone = Next(clone.Get(), 3, kFewerElementsThanAsked);
    ASSERT_EQ(fromClone.size(), 2u);
    EXPECT_EQ(fromClone[0].Get(), At(1));
    EXPECT_EQ(Next(m_enum.Get(), 1, S_OK)[0].Get(), At(1));
    EXPECT_EQ(Next(clone.Get(), 1, kFewerElementsThanAsked).size(), 0u);
    // The original has read A and B, so only C is left to skip.
    EXPECT_EQ(m_enum->Skip(5), kFewerElementsThanAsked);
    EXPECT_EQ(m_enum->Skip(0), S_OK);
    ASSERT_EQ(m_enum->Reset(), S_OK);
    EXPECT_EQ(Next(m_enum.Get(), 1, S_OK)[0].Get(), At(0));
}

TEST_F(EnumCategoryTest, BadArgumentsHandOutNothing) {
    // The second slot is already filled, which refuses the whole call: the free slot stays null
    // and the fetched count keeps its 7.
    ICategory* slots[2] = {nullptr, At(0)};
    uint32_t fetched = 7;
    EXPECT_EQ(m_enum->Next(2, slots, &fetched), E_INVALIDARG);
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(fetched, 7u);
    EXPECT_EQ(m_enum->Next(0, slots, &fetched), E_INVALIDARG);
    EXPECT_EQ(m_enum->Next(1, slots, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_enum->Clone(nullptr), E_INVALIDARG);
    // The cursor did not move.
    EXPECT_EQ(Next(m_enum.Get(), 1, S_OK)[0].Get(), At(0));
}

// The view of type 3 exists from the category's creation and type 1 is added later, yet type 1
// comes first.
TEST_F(EnumCategoryTest, ViewsEnumerateInTypeOrder) {
    os::ComPtr<ICategoryView> view;
    ASSERT_EQ(At(0)->CreateView(1, view.Put()), S_OK);
    os::ComPtr<IEnumCategoryView> views;
    ASSERT_EQ(At(0)->EnumView(views.Put()), S_OK);
    ICategoryView* slots[3] = {};
    uint32_t fetched = 0;
    // Asks for three so that the result also shows there is no further view.
    EXPECT_EQ(views->Next(3, slots, &fetched), kFewerElementsThanAsked);
    ASSERT_EQ(fetched, 2u);
    uint32_t types[2] = {};
    for (uint32_t i = 0; i < fetched; ++i) {
        EXPECT_EQ(slots[i]->GetType(&types[i]), S_OK);
        os::ComPtr<ICategoryView> adopt;
        *adopt.Put() = slots[i];
    }
    EXPECT_EQ(types[0], 1u);
    EXPECT_EQ(types[1], 3u);
}

}  // namespace
}  // namespace ZkTorvane
