#include "family/url/UrlInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/DownloadInterface.h"

namespace ZkTorvane {
namespace {

std::u16string Text(IUrlInfo* info, HRESULT (IUrlInfo::*get)(os::BSTR*)) {
    os::BSTR text = nullptr;
    EXPECT_EQ((info->*get)(&text), S_OK);
    std::u16string out = os::BstrToString(text);
    os::SysFreeString(text);
    return out;
}

os::ComPtr<IUrlInfo> NewInfo(const te_url_record* record = nullptr) {
    os::ComPtr<IUrlInfo> info;
    EXPECT_EQ(CUrlInfo::CreateFromRecord(record, info.Put()), S_OK);
    return info;
}

TEST(UrlInfoTest, GettersAndSettersCheckTheirArguments) {
    os::ComPtr<IUrlInfo> info = NewInfo();
    uint16_t port = 1;
    EXPECT_EQ(info->GetPort(&port), S_OK);
    EXPECT_EQ(port, 0);
    os::ComPtr<IUrlInfo2> info2;
    ASSERT_EQ(info.As(&info2), S_OK);
    uint32_t codePage = 0;
    EXPECT_EQ(info2->GetCodePage(&codePage), S_OK);
    EXPECT_EQ(codePage, kNoCodePage);
    EXPECT_EQ(info2->GetCodePage(nullptr), E_INVALIDARG);
    EXPECT_EQ(info->GetPort(nullptr), E_INVALIDARG);
    EXPECT_EQ(info->GetHostName(nullptr), E_INVALIDARG);
    os::BSTR taken = os::SysAllocString(u"x");
    EXPECT_EQ(info->GetHostName(&taken), E_INVALIDARG);
    os::SysFreeString(taken);
    EXPECT_EQ(info->SetHostName(nullptr), E_INVALIDARG);
    EXPECT_EQ(info->SetHostName(u"h"), S_OK);
    EXPECT_EQ(Text(info, &IUrlInfo::GetHostName), u"h");

    os::ComPtr<IUrlInfoSetting> setting;
    ASSERT_EQ(info.As(&setting), S_OK);
    EXPECT_TRUE(os::IsSameObject(setting.Get(), info.Get()));
    EXPECT_EQ(CUrlInfo::CreateFromRecord(nullptr, nullptr), E_INVALIDARG);
    IUrlInfo* occupied = info.Get();
    EXPECT_EQ(CUrlInfo::CreateFromRecord(nullptr, &occupied), E_INVALIDARG);
}

TEST(UrlInfoTest, RecordLengthsAreCutToTheirFields) {
    te_url_record record{};
    record.host[0] = u'h';
    record.host_length = 0xFFFFFFFF;  // outside data: never trusted
    record.path_length = 5000;
    record.port = 0x12345;
    record.code_page = 936;
    os::ComPtr<IUrlInfo> info = NewInfo(&record);
    EXPECT_EQ(Text(info, &IUrlInfo::GetHostName).size(), 256u);
    EXPECT_EQ(Text(info, &IUrlInfo::GetPath).size(), 1024u);
    uint16_t port = 0;
    EXPECT_EQ(info->GetPort(&port), S_OK);
    EXPECT_EQ(port, 0x2345);
}

TEST(UrlInfoTest, TooLongTextStopsTheRecordAtThatField) {
    struct Case {
        HRESULT (IUrlInfo::*set)(const char16_t*);
        uint32_t limit;
        HRESULT answer;
    } cases[] = {
        {&IUrlInfo::SetPath, 1024, kUrlPathTooLong},
        {&IUrlInfo::SetHostName, 256, kUrlHostTooLong},
        {&IUrlInfo::SetPassword, 256, kUrlPasswordTooLong},
        {&IUrlInfo::SetSchema, 256, kUrlSchemaTooLong},
        {&IUrlInfo::SetUser, 256, kUrlUserTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        os::ComPtr<IUrlInfo> info = NewInfo();
        ASSERT_EQ(info->SetPath(u"/p"), S_OK);
        ASSERT_EQ(info->SetPort(8080), S_OK);
        te_url_record record;
        EXPECT_EQ(((*info).*c.set)(std::u16string(c.limit, u'a').c_str()), S_OK);
        EXPECT_EQ(UrlInfoToRecord(info, &record), S_OK);
        EXPECT_EQ(((*info).*c.set)(std::u16string(c.limit + 1, u'a').c_str()), S_OK);
        std::memset(&record, 0xCC, sizeof(record));
        EXPECT_EQ(UrlInfoToRecord(info, &record), c.answer);
        EXPECT_EQ(+record.port, 0u) << "nothing after the failing text is written";
    }

    // The 257-character host answers after the path was written.
    os::ComPtr<IUrlInfo> info = NewInfo();
    ASSERT_EQ(info->SetPath(u"/p"), S_OK);
    ASSERT_EQ(info->SetHostName(std::u16string(257, u'h').c_str()), S_OK);
    te_url_record record;
    EXPECT_EQ(UrlInfoToRecord(info, &record), kUrlHostTooLong);
    EXPECT_EQ(std::u16string(record.path, record.path_length), u"/p");
    EXPECT_EQ(+record.host_length, 0u);
    EXPECT_EQ(UrlInfoToRecord(nullptr, &record), E_INVALIDARG);
    EXPECT_EQ(UrlInfoToRecord(info, nullptr), E_INVALIDARG);
}

// CUrlInfo -> record -> the engine's text -> the engine's parse -> CUrlInfo.
TEST(UrlInfoTest, RoundTripsThroughTheEngine) {
    ASSERT_TRUE(CDownloadInterface::Load());
    const EngineFunctionTable& engine = CDownloadInterface::Functions();
    os::ComPtr<IUrlInfo> info = NewInfo();
    ASSERT_EQ(info->SetSchema(u"http://"), S_OK);
    ASSERT_EQ(info->SetUser(u"user"), S_OK);
    ASSERT_EQ(info->SetPassword(u"pw"), S_OK);
    ASSERT_EQ(info->SetHostName(u"example.com"), S_OK);
    ASSERT_EQ(info->SetPort(8080), S_OK);
    ASSERT_EQ(info->SetPath(u"/a/b.zip"), S_OK);
    os::ComPtr<IUrlInfo2> info2;
    ASSERT_EQ(info.As(&info2), S_OK);
    ASSERT_EQ(info2->SetCodePage(65001), S_OK);

    te_url_record record;
    ASSERT_EQ(UrlInfoToRecord(info, &record), S_OK);
    char16_t text[512];
    uint32_t capacity = 512;
    ASSERT_EQ(engine.url_info_to_str_u(text, &capacity, &record), TE_OK);
    ASSERT_EQ(std::u16string(text, capacity), u"http://user:pw@example.com:8080/a/b.zip");
    te_url_record parsed;
    ASSERT_EQ(engine.parse_url_u(text, capacity, 65001, &parsed), TE_OK);

    os::ComPtr<IUrlInfo> back = NewInfo(&parsed);
    for (auto get : {&IUrlInfo::GetSchema, &IUrlInfo::GetUser, &IUrlInfo::GetPassword,
                     &IUrlInfo::GetHostName, &IUrlInfo::GetPath}) {
        EXPECT_EQ(Text(back, get), Text(info, get));
    }
    uint16_t port = 0;
    EXPECT_EQ(back->GetPort(&port), S_OK);
    EXPECT_EQ(port, 8080);
    os::ComPtr<IUrlInfo2> back2;
    ASSERT_EQ(back.As(&back2), S_OK);
    uint32_t codePage = 0;
    EXPECT_EQ(back2->GetCodePage(&codePage), S_OK);
    EXPECT_EQ(codePage, 65001u);
}

}  // namespace
}  // namespace ZkTorvane
