/*
 * Fills server infos through their setters and reads the result back by the getters, by a copy
 * into a second info and by the fixed-size engine record. The mask ties these paths together: a
 * setter that succeeds marks its field, and the copy and the record carry the marks on. A small
 * source that answers the base interface alone covers the copy where no mask can be asked for.
 */
#include "task/vip/VipServerInfo.h"

#include <string>

#include <gtest/gtest.h>

namespace ZkTorvane {
namespace {

// Takes the length from the record, so a comparison also checks the stored length and does not
// rely on a terminator in the field.
std::u16string Text(const te_char* field, uint32_t length) { return std::u16string(field, length); }

TEST(VipServerInfoTest, RecordOfAnInfoWithOnlyAUrl) {
    os::ComPtr<CVipServerInfo> info = CVipServerInfo::Create();
    ASSERT_EQ(info->SetUrl(u"http://a/b"), S_OK);
    te_vip_server_record record;
    info->BuildRecord(&record);
    EXPECT_EQ(record.size, 6690u);
    EXPECT_EQ(record.mask, kVipServerUrl);
    EXPECT_EQ(Text(record.url, record.url_length), u"http://a/b");
    EXPECT_EQ(record.reference_url_length, 0u);
    EXPECT_EQ(record.cookie_length, 0u);
    EXPECT_EQ(record.extension_text_length, 0u);
}

// The lengths are those of the copied texts, never more than the fields hold,
// and a mask bit without its text gives an empty text.
TEST(VipServerInfoTest, RecordLengthsFollowTheCopiedTexts) {
    os::ComPtr<CVipServerInfo> info = CVipServerInfo::Create();
    const std::u16string url(1500, u'u');
    const std::u16string extension(300, u'x');
    ASSERT_EQ(info->SetUrl(url.c_str()), S_OK);
    ASSERT_EQ(info->SetExtensionText(extension.c_str()), S_OK);
    // 0x1FF needs nine bits; the record is expected to carry 0xFF of it.
    ASSERT_EQ(info->SetExtensionValueB(0x1FF), S_OK);
    te_vip_server_record record;
    info->BuildRecord(&record);
    EXPECT_EQ(record.url_length, 1024u);
    EXPECT_EQ(record.extension_text_length, 256u);
    EXPECT_EQ(record.extension_value_b, 0xFF);

    os::ComPtr<CVipServerInfo> bare = CVipServerInfo::Create();
    ASSERT_EQ(bare->SetMask(0xFF), S_OK);
    // The record still holds the lengths 1024 and 256 from above, so the zero sum below also shows
    // that BuildRecord clears what it is given.
    bare->BuildRecord(&record);
    EXPECT_EQ(record.mask, 0xFFu);
    EXPECT_EQ(record.url_length + record.reference_url_length + record.cookie_length +
                  record.extension_text_length,
              0u);
}

TEST(VipServerInfoTest, GettersAndSetters) {
    os::ComPtr<CVipServerInfo> info = CVipServerInfo::Create();
    os::BSTR text = nullptr;
    ASSERT_EQ(info->GetCookie(&text), S_OK);
    EXPECT_EQ(text, nullptr);  // never set
    EXPECT_EQ(info->SetCookie(nullptr), E_INVALIDARG);
    ASSERT_EQ(info->SetCookie(u"c=1"), S_OK);
    ASSERT_EQ(info->GetCookie(&text), S_OK);
    EXPECT_EQ(std::u16string(text), u"c=1");
    // The variable still owns "c=1" here. The getter refuses to overwrite it, so the string is
    // neither lost nor replaced and is freed once below.
    EXPECT_EQ(info->GetCookie(&text), E_INVALIDARG);  // points to non-null
    os::SysFreeString(text);
    // A CR or LF would start a request header of its own: refused, the cookie kept.
    for (const char16_t* bad : {u"a=1\r\nHost: x", u"a=1\n", u"\ra=1"}) {
        EXPECT_EQ(info->SetCookie(bad), E_INVALIDARG);
        // Reset on each pass, because the getter refuses a pointer that is not null.
        text = nullptr;
        ASSERT_EQ(info->GetCookie(&text), S_OK);
        EXPECT_EQ(std::u16string(text), u"c=1");
        os::SysFreeString(text);
    }
    ASSERT_EQ(info->SetResourceType(3), S_OK);
    uint32_t mask = 0;
    ASSERT_EQ(info->GetMask(&mask), S_OK);
    EXPECT_EQ(mask, kVipServerCookie | kVipServerResourceType);
    EXPECT_EQ(info->GetExtensionValueA(nullptr), E_INVALIDARG);
}

// A source with the base interface alone.
class CForeignServerInfo : public IVipServerInfo {
public:
    using Interfaces = os::InterfaceMap<IVipServerInfo>;
    HRESULT GetUrl(os::BSTR* p) override { return Out(u"http://f", p); }
    HRESULT GetReferenceUrl(os::BSTR* p) override { return Out(u"", p); }
    HRESULT GetCookie(os::BSTR* p) override { return Out(cookie, p); }
    HRESULT GetResourceType(uint32_t* p) override {
        *p = 9;
        return S_OK;
    }
    HRESULT SetUrl(const char16_t*) override { return E_NOTIMPL; }
    HRESULT SetReferenceUrl(const char16_t*) override { return E_NOTIMPL; }
    HRESULT SetCookie(const char16_t*) override { return E_NOTIMPL; }
    HRESULT SetResourceType(uint32_t) override { return E_NOTIMPL; }

    // Public so that a test can put another text here before the copy. Only the pointer is kept,
    // so the text must outlive the object.
    const char16_t* cookie = u"k";

protected:
    virtual ~CForeignServerInfo() = default;

private:
    // Each call allocates a new string, which the caller has to free.
    static HRESULT Out(const char16_t* text, os::BSTR* p) {
        *p = os::SysAllocString(text);
        return S_OK;
    }
};

// A foreign source's cookie was never checked: one that would split a header
// is not copied.
TEST(VipServerInfoTest, CopyFromDropsAForeignCookieWithALineBreak) {
    os::ComPtr<CForeignServerInfo> foreign = os::ComObject<CForeignServerInfo>::Create();
    foreign->cookie = u"k=1\r\nHost: elsewhere";
    os::ComPtr<CVipServerInfo> info = CVipServerInfo::Create();
    info->CopyFrom(foreign.Get());
    os::BSTR text = nullptr;
    ASSERT_EQ(info->GetCookie(&text), S_OK);
    // A dropped cookie reads like one that was never set: success with a null text.
    EXPECT_EQ(text, nullptr);
}

TEST(VipServerInfoTest, CopyFromAForeignInfoSetsTheFourBaseBits) {
    os::ComPtr<CForeignServerInfo> foreign = os::ComObject<CForeignServerInfo>::Create();
    os::ComPtr<CVipServerInfo> info = CVipServerInfo::Create();
    info->CopyFrom(foreign.Get());
    uint32_t mask = 0, type = 0;
    ASSERT_EQ(info->GetMask(&mask), S_OK);
    ASSERT_EQ(info->GetResourceType(&type), S_OK);
    // 15 is 1 + 2 + 4 + 8, the bits of url, reference url, cookie and resource type. The source's
    // reference url is empty and its bit is set all the same.
    EXPECT_EQ(mask, 15u);
    EXPECT_EQ(type, 9u);

    os::ComPtr<CVipServerInfo> copy = CVipServerInfo::Create();
    // This info does answer IVipServerInfo2, so the copy takes over its real mask, with the
    // extension bit added to the 15.
    ASSERT_EQ(info->SetExtensionValueC(4), S_OK);
    copy->CopyFrom(info.Get());
    ASSERT_EQ(copy->GetMask(&mask), S_OK);
    EXPECT_EQ(mask, 15u | kVipServerExtensionValueC);
    EXPECT_TRUE(copy->IsSameUrl(*info));
    EXPECT_FALSE(copy->IsSameUrl(*CVipServerInfo::Create()));
}

TEST(VipServerInfoTest, BothIdsAnswerTheSameTable) {
    os::ComPtr<CVipServerInfo> info = CVipServerInfo::Create();
    os::ComPtr<IVipServerInfo> base;
    os::ComPtr<IVipServerInfoSetting> setting;
    ASSERT_EQ(info.As(&base), S_OK);
    ASSERT_EQ(info.As(&setting), S_OK);
    // Compared as void pointers, so that no conversion between the two interface types can hide a
    // difference in address.
    EXPECT_EQ(static_cast<void*>(base.Get()), static_cast<void*>(setting.Get()));
}

}  // namespace
}  // namespace ZkTorvane
