/*
 * Tests the common layer of the status details through a small concrete family built on it, since
 * the template's constructor is protected and the family getters are left pure. The double maps
 * its getters onto the six family words, so a value written by a setter of the common layer is
 * read back through a family getter. One test runs setters in sequence on a single detail,
 * checking both the answer and the stored value after each. The others check which interface
 * pointers a query yields and how the link to the owner task behaves without being counted.
 */
#include "task/status/TaskStatusDetailT.h"

#include <gtest/gtest.h>

#include <functional>

#include "task/TaskTestSupport.h"

namespace ZkTorvane {
namespace {

// A family interface of the test's own, shaped as the eD2k family's: five
// counters, then two id flags.
struct IPeerStatusDetail : ITaskStatusDetailScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("869E8379-1711-4870-9102-B4B93E93B44E");

    virtual HRESULT GetTotalPeerCount(uint32_t* pCount) = 0;
    virtual HRESULT GetConnectedPeerCount(uint32_t* pCount) = 0;
    virtual HRESULT GetConnectedSeedPeerCount(uint32_t* pCount) = 0;
    virtual HRESULT GetTransferingPeerCount(uint32_t* pCount) = 0;
    virtual HRESULT GetP2spDownloadSpeed(uint32_t* pSpeed) = 0;
    virtual HRESULT IsCidReceived() = 0;
    virtual HRESULT IsGcidReceived() = 0;

protected:
    ~IPeerStatusDetail() = default;
};

// Another family's interface, which the detail does not answer.
struct IOtherStatusDetail : ITaskStatusDetailScriptOperations {
    // The base is the same as the family interface's, so only this id tells the two apart in a
    // query.
    static constexpr os::IID kIid = os::MakeGuid("1210F792-41F9-4EFF-8A9D-FA3D39A14E5D");

protected:
    ~IOtherStatusDetail() = default;
};

// The family's words: counters 1 to 5, then a flag word.
class CDoublePeerStatusDetail : public CTaskStatusDetailT<IPeerStatusDetail> {
public:
    // Words 0 to 4 hold the counters, so 5 is the last valid index of the six words.
    static constexpr uint32_t kFlagWord = 5;
    static constexpr uint32_t kCidReceived = 0x1;
    static constexpr uint32_t kGcidReceived = 0x2;

    HRESULT GetTotalPeerCount(uint32_t* pCount) override { return ReadFamilyWord(0, pCount); }
    HRESULT GetConnectedPeerCount(uint32_t* pCount) override { return ReadFamilyWord(1, pCount); }
    HRESULT GetConnectedSeedPeerCount(uint32_t* pCount) override {
        return ReadFamilyWord(2, pCount);
    }
    HRESULT GetTransferingPeerCount(uint32_t* pCount) override { return ReadFamilyWord(3, pCount); }
    HRESULT GetP2spDownloadSpeed(uint32_t* pSpeed) override { return ReadFamilyWord(4, pSpeed); }
    // Tests one bit of word 5: with the word at 0x1 this answers S_OK, while the getter for 0x2
    // answers S_FALSE.
    HRESULT IsCidReceived() override { return IsFamilyFlagSet(kFlagWord, kCidReceived); }
    HRESULT IsGcidReceived() override { return IsFamilyFlagSet(kFlagWord, kGcidReceived); }
    // The common layer does not implement this getter, so the class would stay abstract without
    // it. It shares word 0 with the peer count, so a change of counter 1 shows in both.
    HRESULT GetTotalResourceCount(uint32_t* pCount) override { return GetTotalPeerCount(pCount); }
    int SetCidReceived(bool on) { return SetFamilyFlag(kFlagWord, kCidReceived, on); }
};

using Detail = CDoublePeerStatusDetail;

// Reads a getter as a 64-bit value (for the table below).
template <class C, class T>
std::function<uint64_t()> Reader(Detail* d, HRESULT (C::*getter)(T*)) {
    // Holds a plain pointer, so the detail must outlive the reader. C is deduced separately from
    // Detail because a member pointer has the type of the class that declares the getter, which
    // may be the template base.
    return [d, getter] {
        T value = 0;
        EXPECT_EQ((d->*getter)(&value), S_OK);
        // The braces refuse a narrowing conversion, so a getter of a signed type would not compile
        // here.
        return uint64_t{value};
    };
}
template <class C>
std::function<uint64_t()> Reader(Detail* d, HRESULT (C::*isSet)()) {
    // Flag getters answer through the HRESULT alone: S_OK reads as 1, S_FALSE as 0.
    return [d, isSet] { return uint64_t{(d->*isSet)() == S_OK}; };
}

// The rows share one detail and build on each other, so their order matters. Valid size goes to
// 500, ignores 400 unforced, then takes 400 when forced. Send size 0 answers 0 because the field
// already holds 0, whereas total send size 0 is dropped by its rule and leaves 9.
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
        {"family counter 5", [d] { return d->SetFamilyCounter5(4096); }, 1, Reader(d, &Detail::GetP2spDownloadSpeed), 4096},
        {"family flag", [d] { return d->SetCidReceived(true); }, 1, Reader(d, &Detail::IsCidReceived), 1},
        {"same family flag", [d] { return d->SetCidReceived(true); }, 0, Reader(d, &Detail::IsCidReceived), 1},
        {"file created", [d] { return d->SetFileCreated(true); }, 1, Reader(d, &Detail::IsFileCreated), 1},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setter must run before the reader, which sees the state left by this row and those
        // before it.
        EXPECT_EQ(c.set(), c.changed);
        EXPECT_EQ(c.read(), c.expected);
    }
    // The flags are bits of their own word: the counters and the other flag kept theirs.
    uint32_t peers = 0;
    EXPECT_EQ(d->GetTotalPeerCount(&peers), S_OK);
    EXPECT_EQ(peers, 12u);
    // Only bit 0x1 of word 5 was set, so 0x1 & 0x2 gives 0 and the answer is S_FALSE.
    EXPECT_EQ(d->IsGcidReceived(), S_FALSE);
    EXPECT_EQ(d->GetDownloadSpeed(nullptr), E_INVALIDARG);
    EXPECT_EQ(d->GetRemainderPeriod(nullptr), E_INVALIDARG);
}

TEST(TaskStatusDetailTTest, AnswersTheFamilyInterfaceThenTheCommonOne) {
    os::ComPtr<Detail> detail = os::ComObject<Detail>::Create();
    Detail* d = detail.Get();
    auto* family = static_cast<IPeerStatusDetail*>(d);
    ExpectQueryTable(
        family,
        {
            {"IPeerStatusDetail", IPeerStatusDetail::kIid, family},
            {"ITaskStatusDetail", ITaskStatusDetail::kIid, static_cast<ITaskStatusDetail*>(d)},
            {"IUnknown", os::IUnknown::kIid, static_cast<os::IUnknown*>(family)},
            {"IOtherStatusDetail", IOtherStatusDetail::kIid, nullptr},
        });
    // The ITaskStatusDetail base lies behind the family base, so its pointer differs from d and
    // has to be mapped back to the whole object.
    EXPECT_EQ(os::ImplementationOf<Detail>(static_cast<ITaskStatusDetail*>(d)), d);
}

TEST(TaskStatusDetailTTest, GetTaskAnswersTheOwnerUntilItIsDetached) {
    // Declared before the detail and so destroyed after it, which keeps the uncounted owner
    // pointer valid for the detail's whole life.
    os::ComPtr<CDoubleBtTask> task = os::ComObject<CDoubleBtTask>::Create();
    os::ComPtr<Detail> detail = os::ComObject<Detail>::Create();
    os::ComPtr<ITask> answer;
    EXPECT_EQ(detail->GetTask(answer.Put()), kTaskObjectNotLoaded);
    EXPECT_EQ(answer.Get(), nullptr);
    EXPECT_EQ(detail->GetTask(nullptr), E_INVALIDARG);

    detail->SetTask(task.Get());
    ASSERT_EQ(detail->GetTask(answer.Put()), S_OK);
    EXPECT_EQ(answer.Get(), static_cast<ITask*>(task.Get()));
    // One reference is the test's own and one came from the query; a counted owner link would make
    // it 3.
    EXPECT_EQ(RefCount(static_cast<ITask*>(task.Get())), 2u);
    // Gives back the query's reference before the pointer is reused, as QueryTask overwrites its
    // output with null without releasing what was there.
    answer = nullptr;

    detail->DetachTask();
    EXPECT_EQ(detail->GetTask(answer.Put()), kTaskObjectNotLoaded);
    // Detaching releases nothing, so just the test's own reference is left.
    EXPECT_EQ(RefCount(static_cast<ITask*>(task.Get())), 1u);
}

}  // namespace
}  // namespace ZkTorvane
