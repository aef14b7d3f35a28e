/*
 * Exercises the property list through its public calls: replacing and appending, copying values of
 * several types, and refusing bad requests. The tests use ids that differ from the indexes, so a
 * mix-up of the two would show. Results are read into scoped variants where a string may come
 * back, because the getters hand out copies that the receiver must free.
 */
#include "task/property/TaskPropertyList.h"

#include <gtest/gtest.h>

#include "foundation/KernelResults.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {
namespace {

os::ComPtr<CTaskPropertyList> NewList() {
    CTaskPropertyList* list = nullptr;
    EXPECT_EQ(CTaskPropertyList::Create(&list), S_OK);
    // Adopt takes over the one reference that Create handed out, so the list goes away with the
    // returned pointer.
    return os::ComPtr<CTaskPropertyList>::Adopt(list);
}

TEST(TaskPropertyListTest, SettingAnIdAgainKeepsItsPlaceWithTheNewValue) {
    os::ComPtr<CTaskPropertyList> list = NewList();
    os::VARIANT value;
    os::VariantInit(&value);
    value.vt = os::VT_I8;
    value.llVal = 9;
    // SetValue answers the index and not the id: id 9 lands at index 0 and id 1 at index 1.
    EXPECT_EQ(list->SetValue(9, value), 0);
    value.vt = os::VT_BSTR;
    value.bstrVal = os::SysAllocString(u"name");
    EXPECT_EQ(list->SetValue(1, value), 1);
    os::VariantClear(&value);  // the list holds its own copy
    value.vt = os::VT_I8;
    value.llVal = 90;
    // Id 9 is found at index 0, so its value changes from 9 to 90 there and the count stays at
    // two.
    EXPECT_EQ(list->SetValue(9, value), 0);

    uint32_t count = 0;
    ASSERT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    uint32_t id = 0;
    os::ScopedVariant item;
    ASSERT_EQ(list->GetItem(0, &id, item.get()), S_OK);
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(item.value().vt, os::VT_I8);
    EXPECT_EQ(item.value().llVal, 90);
    // The second read gets a fresh variant because the getters overwrite their out value without
    // clearing it.
    os::ScopedVariant name;
    ASSERT_EQ(list->GetValue(1, name.get()), S_OK);
    ASSERT_EQ(name.value().vt, os::VT_BSTR);
    EXPECT_EQ(std::u16string(name.value().bstrVal), u"name");
}

TEST(TaskPropertyListTest, ViewValueTypesRoundTrip) {
    os::ComPtr<CTaskPropertyList> list = NewList();
    struct Case {
        os::VARTYPE vt;
        void (*fill)(os::VARIANT*);
        bool (*same)(const os::VARIANT&);
    } cases[] = {
        // clang-format off
        {os::VT_R8, [](os::VARIANT* v) { v->dblVal = 0.25; }, [](const os::VARIANT& v) { return v.dblVal == 0.25; }},
        {os::VT_UI8, [](os::VARIANT* v) { v->ullVal = ~uint64_t{0}; }, [](const os::VARIANT& v) { return v.ullVal == ~uint64_t{0}; }},
        {os::VT_I1, [](os::VARIANT* v) { v->cVal = -5; }, [](const os::VARIANT& v) { return v.cVal == -5; }},
        {os::VT_I2, [](os::VARIANT* v) { v->iVal = -300; }, [](const os::VARIANT& v) { return v.iVal == -300; }},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vt);
        os::VARIANT value;
        os::VariantInit(&value);
        value.vt = c.vt;
        c.fill(&value);
        // The type code doubles as the id, so each case appends an item of its own and cannot read
        // back another case's value.
        ASSERT_GE(list->SetValue(c.vt, value), 0);
        os::ScopedVariant copy;
        ASSERT_EQ(list->GetValue(c.vt, copy.get()), S_OK);
        EXPECT_EQ(copy.value().vt, c.vt);
        EXPECT_TRUE(c.same(copy.value()));
    }
}

TEST(TaskPropertyListTest, BadRequestsFailAndLeaveTheOutValueAlone) {
    os::ComPtr<CTaskPropertyList> list = NewList();
    os::VARIANT value;
    os::VariantInit(&value);
    value.vt = os::VT_I8;
    ASSERT_EQ(list->SetValue(3, value), 0);

    // A type outside the subset is not stored.
    os::VARIANT odd;
    os::VariantInit(&odd);
    odd.vt = 0x4000;
    // Id 3 is already stored, so this would replace its value. The copy fails before the lookup,
    // and the item keeps the VT_I8 that the last GetValue finds.
    EXPECT_EQ(list->SetValue(3, odd), -1);

    uint32_t id = 77;
    os::VARIANT out;
    // A recognisable type and number are put in first, so that a failing getter that wrote to its
    // out value would be noticed.
    out.vt = os::VT_UI4;
    out.ulVal = 77;
    EXPECT_EQ(list->GetItem(1, &id, &out), kIndexOutOfRange);  // index equal to the count
    EXPECT_EQ(list->GetValue(4, &out), E_FAIL);
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(out.vt, os::VT_UI4);
    EXPECT_EQ(out.ulVal, 77u);
    // Index 0 is valid here, so only the null pointer can be the reason for the refusal.
    EXPECT_EQ(list->GetItem(0, nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(list->GetItem(0, &id, nullptr), E_INVALIDARG);
    EXPECT_EQ(list->GetValue(3, nullptr), E_INVALIDARG);
    EXPECT_EQ(list->GetCount(nullptr), E_INVALIDARG);
    // The same variable now changes type, and it holds a plain number, so overwriting it uncleared
    // loses no string.
    ASSERT_EQ(list->GetValue(3, &out), S_OK);
    EXPECT_EQ(out.vt, os::VT_I8);
    EXPECT_EQ(CTaskPropertyList::Create(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace ZkTorvane
