/*
 * Compares the built record byte by byte with a layout written out as literal offsets, then checks
 * what reaches the engine and what it refuses. The expected bytes deliberately avoid the record
 * type's offsetof, so a changed field position makes the comparison fail. The first tests need
 * only the info object; the fixture's tests load the engine control, create tasks and read back
 * the last record it kept.
 */
#include "task/verify/TaskVerificationRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "task/verify/TaskVerificationInfo.h"
#include "testing/EngineControl.h"

namespace ZkTorvane {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the low bytes of the 64-bit value, which relies on a little-endian machine: size 4 stores
// the lower half.
void Put(Bytes* bytes, size_t offset, uint64_t value, size_t size) {
    std::memcpy(bytes->data() + offset, &value, size);
}

// The record as the engine format's table lays it out: the fixed lengths and
// pointers, then the values given.
Bytes ExpectedRecord(uint32_t numbers, uint64_t value3, uint8_t byte, size_t dataLength) {
    // 406 is the record's size, written as a number so that a change of sizeof(Record) is noticed.
    Bytes bytes(406 + dataLength, 0);
    Put(&bytes, 20, 20, 4);
    Put(&bytes, 44, 20, 4);
    // Positions of the six 32-bit values, in the order 1, 2, 4, 5, 6, 7; value3 lies between them
    // at 64.
    for (size_t offset : {48, 60, 72, 76, 80, 350}) Put(&bytes, offset, numbers, 4);
    Put(&bytes, 64, value3, 8);
    bytes[84] = bytes[85] = byte;
    // Without data the length at 52 and the offset at 56 both stay 0.
    if (dataLength) {
        Put(&bytes, 52, dataLength, 4);
        Put(&bytes, 56, 406, 4);
    }
    // Id C takes 16 bytes at 370 and hash D 20 bytes at 386, which ends at 406, the end of the
    // record.
    Put(&bytes, 354, 16, 4);
    Put(&bytes, 358, 370, 4);
    Put(&bytes, 362, 20, 4);
    Put(&bytes, 366, 386, 4);
    return bytes;
}

os::ComPtr<ITaskVerificationInfoSetting> NewInfo() {
    ITaskVerificationInfoSetting* raw = nullptr;
    EXPECT_EQ(CTaskVerificationInfo::Create(&raw), S_OK);
    return os::ComPtr<ITaskVerificationInfoSetting>::Adopt(raw);
}

TEST(TaskVerificationRecordTest, AnEmptyInfoGivesTheDefaultRecord) {
    auto info = NewInfo();
    Bytes block;
    ASSERT_EQ(BuildVerificationRecord(info.Get(), &block), S_OK);
    // An untouched info still writes the fixed lengths and offsets, while its numbers are all ones
    // and its ids and text stay zero.
    EXPECT_EQ(block, ExpectedRecord(0xFFFFFFFF, ~uint64_t{0}, 0xFF, 0));
}

TEST(TaskVerificationRecordTest, AFullInfoGivesEveryFieldAndTheDataAfterTheRecord) {
    auto info = NewInfo();
    uint8_t hash[20];
    // Bytes 1 to 20 all differ, so a shifted or shortened copy shows. Id C takes the first 16 of
    // them.
    for (uint8_t i = 0; i < 20; ++i) hash[i] = uint8_t(i + 1);
    ASSERT_EQ(info->SetHashA(hash), S_OK);
    ASSERT_EQ(info->SetHashB(hash), S_OK);
    ASSERT_EQ(info->SetIdC(hash), S_OK);
    ASSERT_EQ(info->SetHashD(hash), S_OK);
    for (auto setter :
         {&ITaskVerificationInfoSetting::SetValue1, &ITaskVerificationInfoSetting::SetValue2,
          &ITaskVerificationInfoSetting::SetValue4, &ITaskVerificationInfoSetting::SetValue5,
          &ITaskVerificationInfoSetting::SetValue6, &ITaskVerificationInfoSetting::SetValue7}) {
        ASSERT_EQ((info.Get()->*setter)(0x01020304), S_OK);
    }
    ASSERT_EQ(info->SetValue3(0x1122334455667788ull), S_OK);
    ASSERT_EQ(info->SetByte1(0x42), S_OK);
    ASSERT_EQ(info->SetByte2(0x42), S_OK);
    const uint8_t data[] = {0xD0, 0xD1, 0xD2};
    ASSERT_EQ(info->SetData(data, sizeof(data)), S_OK);
    // Longer than the 260-byte field, to reach the cut.
    const std::u16string text(300, u'a');
    ASSERT_EQ(info->SetText(text.c_str()), S_OK);

    Bytes expected = ExpectedRecord(0x01020304, 0x1122334455667788ull, 0x42, sizeof(data));
    // Positions of hash A, hash B and hash D.
    for (size_t offset : {0, 24, 386}) std::memcpy(expected.data() + offset, hash, 20);
    std::memcpy(expected.data() + 370, hash, 16);
    std::memset(expected.data() + 86, 'a', 260);  // the first 260 bytes, no terminator
    Put(&expected, 346, 260, 4);
    std::memcpy(expected.data() + 406, data, sizeof(data));

    Bytes block;
    ASSERT_EQ(BuildVerificationRecord(info.Get(), &block), S_OK);
    EXPECT_EQ(block, expected);
}

// Loads the engine control and resets it before each test, so a record kept by an earlier test
// can't satisfy a later check.
class TaskVerificationRecordEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
    }
    te_task_id NewTask() {
        const te_task_id id = zk::testing::EngineControl::NewP2spTask(u"http://host/file.bin",
                                                                      u"/d/", u"file.bin", 936);
        EXPECT_NE(id, TE_NO_ENGINE_TASK);
        return id;
    }
    // Returns the record the engine last kept, cut to the length it reports; an empty result means
    // that none was kept. The 1024 bytes leave ample room for 406 plus the few data bytes used
    // here.
    Bytes Kept() {
        Bytes bytes(1024);
        bytes.resize(m_control.te_ctl_last_record("set_task_verification_info", bytes.data(),
                                                  uint32_t(bytes.size())));
        return bytes;
    }
    zk::testing::EngineControl m_control;
};

TEST_F(TaskVerificationRecordEngineTest, TheEngineGetsTheRecordWithItsDataBlock) {
    auto info = NewInfo();
    const uint8_t data[] = {7, 7, 7, 7};
    ASSERT_EQ(info->SetData(data, sizeof(data)), S_OK);
    const te_task_id task = NewTask();
    ASSERT_EQ(SendTaskVerificationInfo(task, 0, info.Get()), S_OK);
    Bytes block;
    // Building again from the unchanged info gives the same bytes, so this block can stand for the
    // one that was sent.
    ASSERT_EQ(BuildVerificationRecord(info.Get(), &block), S_OK);
    EXPECT_EQ(Kept(), block);
}

TEST_F(TaskVerificationRecordEngineTest, RefusalsAnswerTheirCodes) {
    auto info = NewInfo();
    EXPECT_EQ(SendTaskVerificationInfo(NewTask(), 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(SendTaskVerificationInfo(NoEngineTask, 0, info.Get()),
              kVerificationWithoutEngineTask);
    // An id that no task was created with passes the local checks, so the failure comes from the
    // engine's non-zero answer.
    EXPECT_EQ(SendTaskVerificationInfo(987654, 0, info.Get()), E_FAIL) << "no such engine task";
    // None of the three refused calls may leave a record behind.
    EXPECT_TRUE(Kept().empty());
}

TEST_F(TaskVerificationRecordEngineTest, TheEngineRefusesARecordOutOfShape) {
    auto info = NewInfo();
    const te_task_id task = NewTask();
    // Each case overwrites one 32-bit field of an otherwise valid record, so a refusal can be put
    // down to that field. 261, for example, is one more than the text field's 260 bytes.
    const struct {
        const char* what;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"id C elsewhere", 358, 100},      {"hash D elsewhere", 366, 0},
        {"hash A length", 20, 21},         {"text beyond its field", 346, 261},
        {"data inside the record", 52, 4},  // length 4 at offset 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes block;
        ASSERT_EQ(BuildVerificationRecord(info.Get(), &block), S_OK);
        Put(&block, c.offset, c.value, 4);
        // Calls the engine function directly, since SendTaskVerificationInfo builds its own record
        // and could not pass on a damaged one.
        EXPECT_NE(CDownloadInterface::Functions().set_task_verification_info(
                      task, 0, reinterpret_cast<const te_task_verification_record*>(block.data())),
                  0);
    }
    EXPECT_TRUE(Kept().empty());
}

}  // namespace
}  // namespace ZkTorvane
