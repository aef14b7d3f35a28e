/*
 * Checks the status detail through its public getters: the state of a new object, the refusal of
 * bad out pointers, a second fill over a first, and id lengths larger than the field. MakeRecord
 * builds an engine record from one seed, FillFromRecord loads it, and Read and ReadId fetch the
 * results for comparison.
 */
#include "task/verify/ResourceStatusDetail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ZkTorvane {
namespace {

// Fetches one of the two ids and gives back the string the getter allocated.
std::u16string ReadId(CResourceStatusDetail* detail, bool redirect) {
    // Has to start null, because the id getters refuse an out pointer that already holds a string.
    os::BSTR text = nullptr;
    const HRESULT hr =
        redirect ? detail->GetRedirectResourceId(&text) : detail->GetResourceId(&text);
    EXPECT_EQ(hr, S_OK);
    std::u16string out = os::BstrToString(text);
    os::SysFreeString(text);
    return out;
}

// Derives the numbers from the seed with different offsets, so two swapped fields would show: seed
// 20 gives status 20, connections 21, tick 22, error 23 and type 24. The ids are copied without a
// bounds check, so they must fit their 1024-byte fields.
te_member_resource_record MakeRecord(uint32_t seed, const char* id, const char* redirect) {
    te_member_resource_record record{};
    record.status = seed;
    record.resource_id_length = static_cast<uint32_t>(std::strlen(id));
    // Copies no terminator; the length field alone says where the id ends.
    std::memcpy(record.resource_id, id, record.resource_id_length);
    record.redirect_id_length = static_cast<uint32_t>(std::strlen(redirect));
    std::memcpy(record.redirect_id, redirect, record.redirect_id_length);
    // Lies above 32 bits, so a received size cut to uint32_t on its way would fail the comparison.
    record.received = 0x100000000ull + seed;
    record.connections = seed + 1;
    record.tick = seed + 2;
    record.error_code = seed + 3;
    record.resource_type = seed + 4;
    return record;
}

struct Figures {
    uint32_t type, status, connections, error, tick;
    uint64_t received;
};

Figures Read(CResourceStatusDetail* detail) {
    Figures f{};
    EXPECT_EQ(detail->GetResourceType(&f.type), S_OK);
    EXPECT_EQ(detail->GetStatus(&f.status), S_OK);
    EXPECT_EQ(detail->GetConnectionCount(&f.connections), S_OK);
    EXPECT_EQ(detail->GetErrorCode(&f.error), S_OK);
    EXPECT_EQ(detail->GetTickTime(&f.tick), S_OK);
    EXPECT_EQ(detail->GetReceiveSize(&f.received), S_OK);
    return f;
}

TEST(ResourceStatusDetailTest, StartsEmptyAndRefusesBadOutPointers) {
    os::ComPtr<CResourceStatusDetail> detail;
    ASSERT_EQ(CResourceStatusDetail::Create(&detail), S_OK);
    const Figures f = Read(detail.Get());
    // The OR is 0 only when all five numbers are 0, so one check covers them.
    EXPECT_EQ(f.type | f.status | f.connections | f.error | f.tick, 0u);
    EXPECT_EQ(f.received, 0u);
    EXPECT_EQ(ReadId(detail.Get(), false), u"");
    EXPECT_EQ(ReadId(detail.Get(), true), u"");

    EXPECT_EQ(detail->GetStatus(nullptr), E_INVALIDARG);
    EXPECT_EQ(detail->GetReceiveSize(nullptr), E_INVALIDARG);
    EXPECT_EQ(detail->GetResourceId(nullptr), E_INVALIDARG);
    // A pointer that already holds a string must be refused, and the test still owns that string
    // afterwards.
    os::BSTR taken = os::SysAllocString(u"x");
    EXPECT_EQ(detail->GetRedirectResourceId(&taken), E_INVALIDARG);
    os::SysFreeString(taken);
}

TEST(ResourceStatusDetailTest, RefillReplacesEveryField) {
    os::ComPtr<CResourceStatusDetail> detail;
    ASSERT_EQ(CResourceStatusDetail::Create(&detail), S_OK);
    detail->FillFromRecord(MakeRecord(10, "http://a/long-id", "http://redirect/a"));
    // The second record has a shorter id and an empty redirect, so leftovers of the first fill
    // would show up in the texts.
    detail->FillFromRecord(MakeRecord(20, "peer", ""));
    const Figures f = Read(detail.Get());
    EXPECT_EQ(f.status, 20u);
    EXPECT_EQ(f.connections, 21u);
    EXPECT_EQ(f.tick, 22u);
    EXPECT_EQ(f.error, 23u);
    EXPECT_EQ(f.type, 24u);
    EXPECT_EQ(f.received, 0x100000000ull + 20);
    EXPECT_EQ(ReadId(detail.Get(), false), u"peer");
    EXPECT_EQ(ReadId(detail.Get(), true), u"");
}

TEST(ResourceStatusDetailTest, IdLengthsBeyondTheFieldGiveTheFirst1024Characters) {
    te_member_resource_record record{};
    std::memset(record.resource_id, 'r', sizeof(record.resource_id));
    std::memset(record.redirect_id, 'd', sizeof(record.redirect_id));
    record.resource_id_length = 5000;
    // The largest 32-bit length, to show that the cap holds at the extreme as well as at 5000.
    record.redirect_id_length = 0xFFFFFFFF;
    os::ComPtr<CResourceStatusDetail> detail;
    ASSERT_EQ(CResourceStatusDetail::Create(&detail), S_OK);
    detail->FillFromRecord(record);
    EXPECT_EQ(ReadId(detail.Get(), false), std::u16string(1024, u'r'));
    EXPECT_EQ(ReadId(detail.Get(), true), std::u16string(1024, u'd'));
}

}  // namespace
}  // namespace ZkTorvane
