#include "task/status/TaskStatusDetailT.h"

#include <gtest/gtest.h>

#include <functional>

#include "task/TaskTestSupport.h"

namespace ZkTorvane {
namespace {

// An eD2k-like family: counter 1 the total peer count, the sixth word a flag word.
struct IDoubleEmuleTaskStatusDetail : ITaskStatusDetailScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("C9190996-A9B3-484B-9EE6-9BC05820362D");
    virtual HRESULT GetTotalPeerCount(uint32_t* pCount) = 0;
    virtual HRESULT IsCidReceived() = 0;
};

class CDoubleEmuleStatusDetail : public CTaskStatusDetailT<IDoubleEmuleTaskStatusDetail> {
public:
    static constexpr uint32_t kFlagWord = 5;
    static constexpr uint32_t kCidReceived = 0x1;

    HRESULT GetTotalPeerCount(uint32_t* pCount) override { return ReadFamilyWord(0, pCount); }
    HRESULT IsCidReceived() override { return IsFamilyFlagSet(kFlagWord, kCidReceived); }
    HRESULT GetTotalResourceCount(uint32_t* pCount) override { return GetTotalPeerCount(pCount); }
    int SetCidReceived(bool on) { return SetFamilyFlag(kFlagWord, kCidReceived, on); }
};

using Detail = CDoubleEmuleStatusDetail;

// Reads a getter as a 64-bit value (for the table below).
template <class C, class T>
std::function<uint64_t()> Reader(Detail* d, HRESULT (C::*getter)(T*)) {
    return [d, getter] {
        T value = 0;
        EXPECT_EQ((d->*getter)(&value), S_OK);
        return uint64_t{value};
    };
}
template <class C>
std::function<uint64_t()> Reader(Detail* d, HRESULT (C::*isSet)()) {
    return [d, isSet] { return uint64_t{(d->*isSet)() == S_OK}; };
}

TEST(TaskStatusDetailTTest, SettersAnswerOneOnlyWhenTheirRuleChangesTheValue) {
    os::ComPtr<Detail> detail = os::ComObject<Detail>::Create();
    Detail* d = detail.Get();
    auto receive = Reader(d, &Detail::GetReceiveSize);
    auto valid = Reader(d, &Detail::GetTotalReceiveValidSize);
    auto totalSend = Reader(d, &Detail::GetTotalSendSize);
    auto upload = Reader(d, &Detail::GetUploadSpeed);
    struct Case {
        const char* name;
        std::function<int()> set;
        int changed;
        std::function<uint64_t()> read;
        uint64_t expected;
    } cases[] = {
        // clang-format off
        {"receive size 0 not forced", [d] { return d->SetReceiveSize(0, false); }, 0, receive, 0},
        {"receive size", [d] { return d->SetReceiveSize(70, false); }, 1, receive, 70},
        {"receive size 0 forced", [d] { return d->SetReceiveSize(0, true); }, 1, receive, 0},
        {"valid size", [d] { return d->SetTotalReceiveValidSize(500, false); }, 1, valid, 500},
        {"smaller valid size", [d] { return d->SetTotalReceiveValidSize(400, false); }, 0, valid, 500},
        {"smaller valid size forced", [d] { return d->SetTotalReceiveValidSize(400, true); }, 1, valid, 400},
        {"total send size", [d] { return d->SetTotalSendSize(9); }, 1, totalSend, 9},
        {"total send size 0", [d] { return d->SetTotalSendSize(0); }, 0, totalSend, 9},
        {"send size 0 is a value", [d] { return d->SetSendSize(0); }, 0, Reader(d, &Detail::GetSendSize), 0},
        {"upload speed", [d] { return d->SetUploadSpeed(33); }, 1, upload, 33},
        {"same upload speed", [d] { return d->SetUploadSpeed(33); }, 0, upload, 33},
        {"family counter 1", [d] { return d->SetFamilyCounter1(12); }, 1, Reader(d, &Detail::GetTotalResourceCount), 12},
        {"family flag", [d] { return d->SetCidReceived(true); }, 1, Reader(d, &Detail::IsCidReceived), 1},
        {"same family flag", [d] { return d->SetCidReceived(true); }, 0, Reader(d, &Detail::IsCidReceived), 1},
        {"file created", [d] { return d->SetFileCreated(true); }, 1, Reader(d, &Detail::IsFileCreated), 1},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set(), c.changed);
        EXPECT_EQ(c.read(), c.expected);
    }
    // The flags are bits of their own words: counter 1 kept its value.
    uint32_t peers = 0;
    EXPECT_EQ(d->GetTotalPeerCount(&peers), S_OK);
    EXPECT_EQ(peers, 12u);
    EXPECT_EQ(d->GetDownloadSpeed(nullptr), E_INVALIDARG);
    EXPECT_EQ(d->GetRemainderPeriod(nullptr), E_INVALIDARG);
}

TEST(TaskStatusDetailTTest, AnswersTheFamilyInterfaceThenTheCommonOne) {
    os::ComPtr<Detail> detail = os::ComObject<Detail>::Create();
    Detail* d = detail.Get();
    auto* family = static_cast<IDoubleEmuleTaskStatusDetail*>(d);
    ExpectQueryTable(
        family,
        {
            {"IEmuleTaskStatusDetail", IDoubleEmuleTaskStatusDetail::kIid, family},
            {"ITaskStatusDetail", ITaskStatusDetail::kIid, static_cast<ITaskStatusDetail*>(d)},
            {"IUnknown", os::IUnknown::kIid, static_cast<os::IUnknown*>(family)},
            {"IP2spTaskStatusDetail", os::MakeGuid("F9C3AE7E-0F5C-4BE6-B866-E860F79723BC"),
             nullptr},
        });
    EXPECT_EQ(os::ImplementationOf<Detail>(static_cast<ITaskStatusDetail*>(d)), d);
}

TEST(TaskStatusDetailTTest, GetTaskAnswersTheOwnerUntilItIsDetached) {
    os::ComPtr<CDoubleBtTask> task = os::ComObject<CDoubleBtTask>::Create();
    os::ComPtr<Detail> detail = os::ComObject<Detail>::Create();
    os::ComPtr<ITask> answer;
    EXPECT_EQ(detail->GetTask(answer.Put()), kTaskObjectNotLoaded);
    EXPECT_EQ(answer.Get(), nullptr);
    EXPECT_EQ(detail->GetTask(nullptr), E_INVALIDARG);

    detail->SetTask(task.Get());
    ASSERT_EQ(detail->GetTask(answer.Put()), S_OK);
    EXPECT_EQ(answer.Get(), static_cast<ITask*>(task.Get()));
    EXPECT_EQ(RefCount(static_cast<ITask*>(task.Get())), 2u);
    answer = nullptr;

    detail->DetachTask();
    EXPECT_EQ(detail->GetTask(answer.Put()), kTaskObjectNotLoaded);
    EXPECT_EQ(RefCount(static_cast<ITask*>(task.Get())), 1u);
}

}  // namespace
}  // namespace ZkTorvane
