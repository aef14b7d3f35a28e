/*
 * Builds proxy objects through MakeProxy, which goes through CreateFromProxyRecord, and checks
 * their bytes, fields and results. The blob tests pin the byte layout and what a truncated read
 * leaves behind. The others cover equality, the refusal of bad input and the ownership of returned
 * strings.
 */
#include "foundation/links/ProxyInfo.h"

#include <gtest/gtest.h>

namespace ZkTorvane {
namespace {

os::ComPtr<CProxyInfo> MakeProxy(uint32_t type, std::u16string server, uint16_t port = 0,
                                 std::u16string user = u"", std::u16string password = u"") {
    CProxyRecord record{type, std::move(server), port, std::move(user), std::move(password)};
    os::ComPtr<CProxyInfo> proxy;
    EXPECT_EQ(CProxyInfo::CreateFromProxyRecord(&record, proxy.Put()), S_OK);
    return proxy;
}

TEST(ProxyInfoTest, SerializesTheFieldsInOrder) {
    os::ComPtr<CProxyInfo> proxy = MakeProxy(kProxyTypeHttp, u"abc", 8080);
    // Port 8080 is 0x1F90, so the low byte 0x90 comes first. The last eight zeros are the u32
    // lengths of the empty user and password, which makes 4+4+3+2+4+4 = 21 bytes.
    const std::vector<uint8_t> expected = {2,    0,    0, 0, 3, 0, 0, 0, 'a', 'b', 'c',
                                           0x90, 0x1F, 0, 0, 0, 0, 0, 0, 0,   0};
    EXPECT_EQ(proxy->Serialize(), expected);
}

TEST(ProxyInfoTest, TypeNoneSerializesToNothing) {
    EXPECT_TRUE(MakeProxy(kProxyTypeNone, u"abc", 80)->Serialize().empty());
}

TEST(ProxyInfoTest, DeserializeRoundTripsAndStopsAtAShortField) {
    os::ComPtr<CProxyInfo> source = MakeProxy(kProxyTypeSocks, u"h\u00e9st", 1080, u"me", u"pw");
    const std::vector<uint8_t> blob = source->Serialize();
    os::ComPtr<CProxyInfo> copy = MakeProxy(kProxyTypeNone, u"");
    EXPECT_EQ(copy->Deserialize(blob), blob.size());
    EXPECT_TRUE(copy->IsEqual(source.Get()));

    // Cut inside the password: what was read before it stays.
    os::ComPtr<CProxyInfo> partial = MakeProxy(kProxyTypeNone, u"");
    // The accented letter takes two UTF-8 bytes, so the whole blob has 27. With 26, the password
    // announces two bytes and only one is there: the result is 0 although four fields are already
    // stored.
    EXPECT_EQ(partial->Deserialize(std::span(blob).first(blob.size() - 1)), 0u);
    EXPECT_EQ(partial->Type(), kProxyTypeSocks);
    EXPECT_EQ(partial->Server(), u"h\u00e9st");
    EXPECT_EQ(partial->Port(), 1080);
    EXPECT_EQ(partial->User(), u"me");
}

TEST(ProxyInfoTest, EqualityTreatsAllTypeNoneProxiesAlike) {
    os::ComPtr<CProxyInfo> a = MakeProxy(kProxyTypeNone, u"one");
    os::ComPtr<CProxyInfo> b = MakeProxy(kProxyTypeNone, u"two");
    os::ComPtr<CProxyInfo> socks = MakeProxy(kProxyTypeSocks, u"one");
    EXPECT_TRUE(a->IsEqual(b.Get()));
    EXPECT_TRUE(a->IsEqual(nullptr));
    EXPECT_FALSE(socks->IsEqual(nullptr));
    // Only the password differs here, so a comparison that stopped at the user would fail this
    // line.
    EXPECT_FALSE(socks->IsEqual(MakeProxy(kProxyTypeSocks, u"one", 0, u"", u"x").Get()));
    EXPECT_TRUE(socks->IsEqual(MakeProxy(kProxyTypeSocks, u"one").Get()));
}

TEST(ProxyInfoTest, RefusesABadRecordTypeAndNullTexts) {
    CProxyRecord record{7, u"", 0, u"", u""};
    os::ComPtr<CProxyInfo> proxy;
    EXPECT_EQ(CProxyInfo::CreateFromProxyRecord(&record, proxy.Put()), kProxyTypeInvalid);
    EXPECT_FALSE(proxy);
    proxy = MakeProxy(kProxyTypeHttp, u"s");
    EXPECT_EQ(proxy->SetServer(nullptr), E_INVALIDARG);
    EXPECT_EQ(proxy->Server(), u"s");
    // Has to start null, because GetUser refuses a slot that already holds a string; the second
    // call below relies on that. The caller owns the copy and frees it.
    os::BSTR text = nullptr;
    EXPECT_EQ(proxy->GetUser(&text), S_OK);
    ASSERT_NE(text, nullptr);  // an empty value is an empty, non-null string
    EXPECT_EQ(os::SysStringLen(text), 0u);
    EXPECT_EQ(proxy->GetUser(&text), E_INVALIDARG);
    os::SysFreeString(text);
}

}  // namespace
}  // namespace ZkTorvane
