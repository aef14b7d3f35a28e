/*
 * Runs the P2SP helper against a controllable engine, reset before each test that uses the
 * fixture, and checks what the helper makes of the engine's answers. Some tests use the engine's
 * own results, others queue a result or a false length for a named function to reach the retry,
 * pending and failure branches. The path mapping needs neither engine nor helper, so its table
 * test stands outside the fixture.
 */
#include "family/p2sp/P2spDownloadHelper.h"

#include <gtest/gtest.h>

#include "family/helper/HelperTestSupport.h"
#include "foundation/links/PrivateLink.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

class P2spDownloadHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine has to be loaded first, because Create answers kEngineNotLoaded otherwise;
        // ASSERT stops the test before a null helper is used.
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        ASSERT_EQ(CP2spDownloadHelper::Create(&m_helper), S_OK);
    }

    // Sends a URL through ParseUrl and back through MakeUrl, so an unchanged result shows that no
    // part was lost either way. On an expected failure the text stays null and the result is
    // empty.
    std::u16string MakeUrlOf(const std::u16string& url, HRESULT expected = S_OK) {
        os::ComPtr<IUrlInfo> info;
        EXPECT_EQ(m_helper->ParseUrl(url.c_str(), info.Put()), S_OK);
        os::BSTR text = nullptr;
        EXPECT_EQ(m_helper->MakeUrl(info.Get(), &text), expected);
        std::u16string result = os::BstrToString(text);
        os::SysFreeString(text);
        return result;
    }

    zk::testing::EngineControl m_control;
    os::ComPtr<CP2spDownloadHelper> m_helper;
};

TEST_F(P2spDownloadHelperTest, MakesUrlsBelowAndAboveTheFirstBuffer) {
    const std::u16string shortUrl = u"http://user:pw@host.example:8080/a/b.zip";
    EXPECT_EQ(MakeUrlOf(shortUrl), shortUrl);
    // A text of 1024 characters or more needs the retry with the length the engine names.
    const std::u16string exact = u"http://host.example:80/" + std::u16string(1001, u'p');
    // This one has 7 + 200 + 4 + 1020 = 1231 characters, well past the first buffer, while the one
    // before has 23 + 1001 = 1024 and meets the capacity exactly.
    const std::u16string longer =
        u"http://" + std::u16string(200, u'h') + u":80/" + std::u16string(1020, u'p');
    for (const std::u16string& url : {exact, longer}) {
        SCOPED_TRACE(url.size());
        EXPECT_EQ(MakeUrlOf(url), url);
    }
    // A generic error is not the too-small answer, so MakeUrl gives up on its first pass instead
    // of retrying.
    m_control.te_ctl_push_result("url_info_to_str_u", TE_ERROR_GENERIC);
    EXPECT_EQ(MakeUrlOf(shortUrl, E_FAIL), u"");
    // An engine that claims more than any URL record can spell is not believed.
    m_control.te_ctl_set_reported_text_length("url_info_to_str_u", 0,
                                              CP2spDownloadHelper::kMaxUrlText);
    // The claimed length equals kMaxUrlText, which checks that the limit itself is already
    // refused.
    EXPECT_EQ(MakeUrlOf(shortUrl, E_FAIL), u"");
}

TEST_F(P2spDownloadHelperTest, ParsesPrivateLinksAndRefusesWhatTheEngineDoesNotParse) {
    std::string link;
    zk::win32::MakePrivateLink(&link, "http://host.example/file.bin");
    os::ComPtr<IUrlInfo> info;
    ASSERT_EQ(m_helper->ParseUrl(os::FromUtf8(link).c_str(), info.Put()), S_OK);
    os::BSTR host = nullptr;
    ASSERT_EQ(info->GetHostName(&host), S_OK);
    EXPECT_EQ(std::u16string(host), u"host.example");
    os::SysFreeString(host);
    os::ComPtr<IUrlInfo> none;
    EXPECT_EQ(m_helper->ParseUrl(u"not a url", none.Put()), E_FAIL);
}

TEST_F(P2spDownloadHelperTest, FileNameIsTheEnginesAndNeverLongerThanItsBuffer) {
    os::BSTR name = nullptr;
    // The expected name leaves out both the folder and the query after "?".
    ASSERT_EQ(m_helper->ParseFileNameFromUrlPath(u"http://h/dir/file.zip?x=1", &name), S_OK);
    EXPECT_EQ(std::u16string(name), u"file.zip");
    os::SysFreeString(name);
    // The pointer must be null again before reuse; a stale value would be answered with
    // E_INVALIDARG and the engine would not be asked.
    name = nullptr;
    // The engine answers the length it would need; that is no name to read.
    const std::u16string tooLong = u"http://h/" + std::u16string(1500, u'n');
    // The 1500-character name exceeds the 1024-character buffer, and unlike MakeUrl this method
    // makes no second attempt.
    EXPECT_EQ(m_helper->ParseFileNameFromUrlPath(tooLong.c_str(), &name), E_FAIL);
    EXPECT_EQ(name, nullptr);
}

TEST_F(P2spDownloadHelperTest, SchemaSupportFollowsTheEngine) {
    EXPECT_EQ(m_helper->IsSchemaSupported(u"http://h/"), S_OK);
    EXPECT_EQ(m_helper->IsSchemaSupported(u"gopher://h/"), S_FALSE);
    // The URL is the one that was just supported, so the changed answer can come only from the
    // queued engine result.
    m_control.te_ctl_push_result("is_support_schema", TE_RESULT_PENDING);
    EXPECT_EQ(m_helper->IsSchemaSupported(u"http://h/"), E_PENDING);
    m_control.te_ctl_push_result("is_support_schema", TE_ERROR_GENERIC);
    EXPECT_EQ(m_helper->IsSchemaSupported(u"http://h/"), E_FAIL);
    // A text that cannot be converted is no answer about the scheme.
    os::HideCodePagesForTesting(true);
    EXPECT_EQ(m_helper->IsSchemaSupported(u"http://h/"), E_FAIL);
    // Restores the code pages for the tests that follow, and is reached even if the check above
    // fails.
    os::HideCodePagesForTesting(false);
}

TEST(P2spImportDataFilePathTest, MapsTemporaryAndConfigurationFilesToTheDataFile) {
    struct Case {
        std::u16string path;
        std::u16string data;
    } cases[] = {
        {u"/d/movie.avi.vd", u"/d/movie.avi"},
        {u"/d/movie.avi.vd.cfg", u"/d/movie.avi"},
        {u"/d/movie.avi.VD.CFG", u"/d/movie.avi"},
        {u"/d/movie.avi.cfg", u"/d/movie.avi.cfg"},
        {u"/d/movie.avi", u"/d/movie.avi"},
        {u"movie.vd", u"movie"},
        {u"/d.vd/movie", u"/d.vd/movie"},
        {u"c:\\d\\x.vd", u"c:\\d\\x"},
        // No name would be left: the folder itself is no data file.
        {u"/d/.vd", u"/d/.vd"},
        {u"/d/.vd.cfg", u"/d/.vd.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.path));
        // The cases cover both suffixes, mixed case, either separator, a bare name and a dot in
        // the folder, along with paths that must come back untouched.
        EXPECT_EQ(P2spImportDataFilePath(c.path), c.data);
    }
}

}  // namespace
}  // namespace ZkTorvane
