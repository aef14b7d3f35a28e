/*
 * Drives a group first by hand, with key, index and count set directly, then through a list that
 * creates it and is destroyed while a reference is still held. The fake owner counts the view
 * requests that reach it, which shows whether the group still calls its view.
 */
#include "category/list/CategoryViewTaskGroup.h"

#include <gtest/gtest.h>

#include "category/list/CategoryViewTaskList.h"
#include "category/list/ViewTaskListTestSupport.h"

namespace ZkTorvane {
namespace {

TEST(CategoryViewTaskGroupTest, HandsOutKeyCountsAndFlags) {
    testing::CFakeListOwner owner;
    os::ComPtr<CCategoryViewTaskGroup> group;
    ASSERT_EQ(CCategoryViewTaskGroup::Create(&owner, &group), S_OK);
    os::VARIANT text;
    os::VariantInit(&text);
    text.vt = os::VT_BSTR;
    text.bstrVal = os::SysAllocString(u"key");
    ASSERT_EQ(group->SetKey(text), S_OK);
    (void)os::VariantClear(&text);
    group->SetFirstTaskIndex(4);
    group->SetTaskCount(2);

    // The variant starts with another value in it, so GetKey has to replace what is there.
    os::VARIANT key = testing::I8Key(1);
    EXPECT_EQ(group->GetKey(&key), S_OK);
    EXPECT_EQ(key.vt, os::VT_BSTR);
    EXPECT_EQ(os::BstrToString(key.bstrVal), u"key");
    (void)os::VariantClear(&key);
    uint32_t value = 0;
    EXPECT_EQ(group->GetFirstTaskIndex(&value), S_OK);
    EXPECT_EQ(value, 4u);
    EXPECT_EQ(group->GetTaskCount(&value), S_OK);
    EXPECT_EQ(value, 2u);
    // Bits 0x3 on, then 0x1 off, leave 0x2: the full mask reads 0x2 and mask 0x1 reads 0.
    EXPECT_EQ(group->SetFlag(0x3, true), S_OK);
    EXPECT_EQ(group->SetFlag(0x1, false), S_OK);
    EXPECT_EQ(group->GetFlag(0xFFFFFFFF, &value), S_OK);
    EXPECT_EQ(value, 0x2u);
    EXPECT_EQ(group->GetFlag(0x1, &value), S_OK);
    EXPECT_EQ(value, 0u);

    EXPECT_EQ(group->GetKey(nullptr), E_INVALIDARG);
    EXPECT_EQ(group->GetTaskCount(nullptr), E_INVALIDARG);
    EXPECT_EQ(group->GetFirstTaskIndex(nullptr), E_INVALIDARG);
    EXPECT_EQ(group->GetFlag(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(group->GetCategoryView(nullptr), E_INVALIDARG);
    // Only its not being null matters; the group refuses the pointer without calling through it.
    ICategoryView* notNull = reinterpret_cast<ICategoryView*>(&owner);
    EXPECT_EQ(group->GetCategoryView(&notNull), E_INVALIDARG);
    os::ComPtr<ICategoryViewTaskGroup2> flags;
    EXPECT_EQ(os::ComPtr<ICategoryViewTaskGroup>(group.Get()).As(&flags), S_OK);
}

// A group a script keeps past its list asks its view no more.
TEST(CategoryViewTaskGroupTest, LeavesItsViewWithItsList) {
    testing::CFakeListOwner owner;
    auto tasks = testing::MakeListTasks(1);
    os::ComPtr<CCategoryViewTaskGroup> kept;
    {
        CCategoryViewTaskList list(CCategoryViewTaskList::Variant::kAscending, &owner);
        const CategoryViewGroupDescription description =
            testing::GroupByKey([](int64_t, os::VARIANT* pKey) { *pKey = testing::I8Key(1); });
        list.SetGroupDescription(&description);
        (void)list.Insert(tasks[0].Get());
        // This reference carries the group past the end of the block, where the list is destroyed.
        kept = os::ComPtr<CCategoryViewTaskGroup>(list.GetGroup(0));
        ICategoryView* view = nullptr;
        // E_NOTIMPL is the fake owner's own answer, so the group passed the call on.
        EXPECT_EQ(kept->GetCategoryView(&view), E_NOTIMPL);
        EXPECT_EQ(owner.viewRequests, 1);
    }
    ICategoryView* view = nullptr;
    EXPECT_EQ(kept->GetCategoryView(&view), E_FAIL);
    // Still 1: the group answered E_FAIL itself, without reaching the owner.
    EXPECT_EQ(owner.viewRequests, 1);
}

}  // namespace
}  // namespace ZkTorvane
