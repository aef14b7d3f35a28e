/*
 * Tests storing, clearing, copying and loading of proxies by kind. In the masks bit n stands for
 * kind n, so 0x6 means kinds 1 and 2. The 0 and 1 compared with SetProxyByTypeMask and CopyTo are
 * their change answers. The column test builds its bytes with a small helper and breaks them in a
 * different way per row.
 */
#include "foundation/links/ProtocolProxyList.h"

#include <gtest/gtest.h>

namespace ZkTorvane {
namespace {

// The port is always 80 and the user empty, so these proxies differ in type, server and password
// alone.
os::ComPtr<CProxyInfo> MakeProxy(uint32_t type, std::u16string server,
                                 std::u16string password = u"") {
    CProxyRecord record{type, std::move(server), 80, u"", std::move(password)};
    os::ComPtr<CProxyInfo> proxy;
    EXPECT_EQ(CProxyInfo::CreateFromProxyRecord(&record, proxy.Put()), S_OK);
    return proxy;
}

TEST(ProtocolProxyListTest, StoresCopiesAndFindsTheLowestKind) {
    CProtocolProxyList list;
    os::ComPtr<CProxyInfo> proxy = MakeProxy(kProxyTypeHttp, u"p");
    EXPECT_EQ(list.SetProxyByTypeMask(0x6, proxy.Get()), 1);
    EXPECT_EQ(list.GetProxyByTypeMask(0x1), nullptr);
    // Kind 0 is the lowest bit of 0x5 and is empty; kind 2 is stored but not consulted.
    EXPECT_EQ(list.GetProxyByTypeMask(0x5), nullptr);
    CProxyInfo* stored = list.GetProxyByTypeMask(0x4);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, proxy.Get());  // a copy, not the caller's object
    EXPECT_TRUE(stored->IsEqual(proxy.Get()));
    EXPECT_EQ(list.SetProxyByTypeMask(0x6, proxy.Get()), 0);  // equal: no change
    // Bit 10 lies beyond the last kind.
    EXPECT_EQ(list.GetProxyByTypeMask(0x400), nullptr);
}

// A cleared proxy must count as a change, or it never reaches the engine or the
// stored column.
TEST(ProtocolProxyListTest, ClearingAStoredProxyIsAChange) {
    CProtocolProxyList list;
    EXPECT_EQ(list.SetProxyByTypeMask(0x1, nullptr), 0);  // nothing stored: no change
    EXPECT_EQ(list.SetProxyByTypeMask(0x1, MakeProxy(kProxyTypeSocks, u"s").Get()), 1);
    EXPECT_EQ(list.SetProxyByTypeMask(0x1, nullptr), 1);
    // The entry object outlives the clearing; type 0 is what marks it as cleared.
    ASSERT_NE(list.GetProxyByTypeMask(0x1), nullptr);
    EXPECT_EQ(list.GetProxyByTypeMask(0x1)->Type(), kProxyTypeNone);
    EXPECT_EQ(list.SetProxyByTypeMask(0x1, nullptr), 0);
    EXPECT_TRUE(list.SerializeEntries()[0].empty());
}

TEST(ProtocolProxyListTest, CopyToCopiesAndClears) {
    CProtocolProxyList source, target;
    ASSERT_EQ(source.SetProxyByTypeMask(0x2, MakeProxy(kProxyTypeFtp, u"f").Get()), 1);
    ASSERT_EQ(target.SetProxyByTypeMask(0x1, MakeProxy(kProxyTypeHttp, u"h").Get()), 1);
    // Kind 0 is empty in the source and set in the target, so this copy clears kind 0 and fills
    // kind 1; the second copy finds equal entries and answers 0.
    EXPECT_EQ(source.CopyTo(&target), 1);
    EXPECT_EQ(target.GetProxyByTypeMask(0x1)->Type(), kProxyTypeNone);
    EXPECT_EQ(target.GetProxyByTypeMask(0x2)->Server(), u"f");
    EXPECT_EQ(source.CopyTo(&target), 0);
}

// A list that never stored a proxy still clears every entry of its target.
TEST(ProtocolProxyListTest, AnEmptyListCopiesAsClearingEveryKind) {
    const CProtocolProxyList empty;
    CProtocolProxyList target;
    // 0x201 sets kinds 0 and 9, the first and the last, so a loop that stopped short would show.
    ASSERT_EQ(target.SetProxyByTypeMask(0x201, MakeProxy(kProxyTypeHttp, u"h").Get()), 1);
    EXPECT_EQ(empty.CopyTo(&target), 1);
    EXPECT_EQ(target.GetProxyByTypeMask(0x1)->Type(), kProxyTypeNone);
    EXPECT_EQ(target.GetProxyByTypeMask(0x200)->Type(), kProxyTypeNone);
    EXPECT_EQ(empty.GetProxyByTypeMask(0x3FF), nullptr);
    EXPECT_EQ(empty.SerializeEntries(), std::vector<std::vector<uint8_t>>(10));
}

// Builds one column entry: length and kind bits, low byte first, then the blob. The length counts
// the header, so a 21-byte blob starts with 29, 0, 0, 0.
std::vector<uint8_t> Entry(uint32_t kinds, const std::vector<uint8_t>& blob) {
    std::vector<uint8_t> out;
    for (uint32_t v : {static_cast<uint32_t>(blob.size() + 8), kinds}) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

TEST(ProtocolProxyListTest, LoadColumnStopsAtTheFirstBadEntry) {
    const std::vector<uint8_t> first = MakeProxy(kProxyTypeHttp, u"one", u"secret")->Serialize();
    const std::vector<uint8_t> second = MakeProxy(kProxyTypeSocks, u"two")->Serialize();
    // In the truncated row the entry length matches the shortened blob, so LoadColumn accepts the
    // header and it is Deserialize that fails, on the last length field.
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;  // after a good entry for kinds 0 and 3
        bool secondLoaded;
    } cases[] = {
        {"good second entry", Entry(0x2, second), true},
        {"empty entry skipped",
         [&] {
             std::vector<uint8_t> t = Entry(0x20, {});
             std::vector<uint8_t> s = Entry(0x2, second);
             t.insert(t.end(), s.begin(), s.end());
             return t;
         }(),
         true},
        {"truncated blob", Entry(0x2, std::vector<uint8_t>(second.begin(), second.end() - 1)),
         false},
        {"length past the column",
         [&] {
             std::vector<uint8_t> t = Entry(0x2, second);
             // The length now reaches one byte past the column: 30 announced, 29 left.
             t[0] += 1;
             return t;
         }(),
         false},
        {"length below the header", {4, 0, 0, 0, 2, 0, 0, 0}, false},
        // No engine record carries a type beyond FTP: it would fail every apply.
        {"type outside 0 to 3",
         [&] {
             std::vector<uint8_t> blob = second;
             // The type is the blob's first field, low byte first, so this makes it 7.
             blob[0] = 7;
             return Entry(0x2, blob);
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> column = Entry(0x9, first);
        column.insert(column.end(), c.tail.begin(), c.tail.end());
        CProtocolProxyList list;
        list.LoadColumn(column);
        // The good entry for kinds 0 and 3 must survive whatever follows it.
        ASSERT_NE(list.GetProxyByTypeMask(0x8), nullptr);
        EXPECT_EQ(list.GetProxyByTypeMask(0x1)->Password(), u"secret");
        EXPECT_EQ(list.GetProxyByTypeMask(0x2) != nullptr, c.secondLoaded);
    }
}

}  // namespace
}  // namespace ZkTorvane
