/*
 * Exercises the value object through its interfaces: creation, the size negotiation of GetData,
 * and the round trip from setters to getters with their null checks. The tests start from NewInfo,
 * so no values carry over from one to the next.
 */
#include "task/verify/TaskVerificationInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZkTorvane {
namespace {

// Adopt takes over the reference that Create hands out without adding another, so the ComPtr's
// release ends the object.
os::ComPtr<ITaskVerificationInfoSetting> NewInfo() {
    ITaskVerificationInfoSetting* raw = nullptr;
    EXPECT_EQ(CTaskVerificationInfo::Create(&raw), S_OK);
    return os::ComPtr<ITaskVerificationInfoSetting>::Adopt(raw);
}

TEST(TaskVerificationInfoTest, CreationChecksItsOutPointerAndAnswersBothInterfaces) {
    EXPECT_EQ(CTaskVerificationInfo::Create(nullptr), E_INVALIDARG);
    auto info = NewInfo();
    // A borrowed pointer that merely makes the out argument non-null; Create must refuse it and
    // leave it alone.
    ITaskVerificationInfoSetting* taken = info.Get();
    EXPECT_EQ(CTaskVerificationInfo::Create(&taken), E_INVALIDARG);
    os::ComPtr<ITaskVerificationInfo> reader;
    ASSERT_EQ(info.As(&reader), S_OK);
    EXPECT_TRUE(os::IsSameObject(reader.Get(), info.Get()));
}

TEST(TaskVerificationInfoTest, GetDataAnswersTheLengthAndCopiesOnlyIntoEnoughRoom) {
    auto info = NewInfo();
    const uint8_t data[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(info->SetData(data, sizeof(data)), S_OK);

    uint32_t size = 0;
    EXPECT_EQ(info->GetData(nullptr, &size), E_OUTOFMEMORY);
    EXPECT_EQ(size, 5u);
    // The 0xEE filler makes a partial copy visible when the room is one byte short.
    std::vector<uint8_t> small(4, 0xEE);
    size = 4;
    EXPECT_EQ(info->GetData(small.data(), &size), E_OUTOFMEMORY);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(small, std::vector<uint8_t>(4, 0xEE)) << "nothing copied";
    std::vector<uint8_t> room(8, 0);
    // More room than needed: the size must come back as 5, the true length, and not as the 8
    // given.
    size = 8;
    EXPECT_EQ(info->GetData(room.data(), &size), S_OK);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::vector<uint8_t>(room.begin(), room.begin() + 5),
              std::vector<uint8_t>(data, data + 5));

    // A non-zero size promises a buffer, so null is an invalid argument here and not a length
    // query.
    size = 3;
    EXPECT_EQ(info->GetData(nullptr, &size), E_INVALIDARG);
    EXPECT_EQ(info->GetData(room.data(), nullptr), E_INVALIDARG);
    EXPECT_EQ(info->SetData(nullptr, 2), E_INVALIDARG);
    EXPECT_EQ(info->SetData(nullptr, 0), S_OK);
    // With no data stored, a length query succeeds outright, since 0 bytes of room are enough.
    size = 0;
    EXPECT_EQ(info->GetData(nullptr, &size), S_OK) << "emptied";
    EXPECT_EQ(size, 0u);
}

TEST(TaskVerificationInfoTest, SettersStoreWhatGettersAnswerAndNullArgumentsAreRefused) {
    auto info = NewInfo();
    uint32_t value = 0;
    EXPECT_EQ(info->GetValue4(&value), S_OK);
    EXPECT_EQ(value, 0xFFFFFFFFu) << "initial";
    ASSERT_EQ(info->SetValue4(77), S_OK);
    EXPECT_EQ(info->GetValue4(&value), S_OK);
    EXPECT_EQ(value, 77u);

    uint8_t id[16] = {};
    // The other 13 bytes are zero; 16 must be supplied because SetIdC reads that many.
    const uint8_t given[16] = {9, 8, 7};
    ASSERT_EQ(info->SetIdC(given), S_OK);
    ASSERT_EQ(info->GetIdC(id), S_OK);
    EXPECT_EQ(id[0], 9);
    EXPECT_EQ(id[2], 7);

    ASSERT_EQ(info->SetText(u"abc"), S_OK);
    // Comes after a real text, so the check proves that null clears the old value.
    ASSERT_EQ(info->SetText(nullptr), S_OK);
    os::BSTR text = nullptr;
    ASSERT_EQ(info->GetText(&text), S_OK);
    EXPECT_EQ(os::SysStringLen(text), 0u) << "a null text is stored as empty";
    // The empty string from the first call still occupies the pointer, so the second call is
    // refused and the string remains to be freed once.
    EXPECT_EQ(info->GetText(&text), E_INVALIDARG) << "out pointer not null";
    os::SysFreeString(text);

    EXPECT_EQ(info->SetHashA(nullptr), E_INVALIDARG);
    EXPECT_EQ(info->GetHashD(nullptr), E_INVALIDARG);
    EXPECT_EQ(info->GetValue3(nullptr), E_INVALIDARG);
    EXPECT_EQ(info->GetByte2(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace ZkTorvane
