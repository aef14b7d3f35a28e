/*
 * Checks both directions of the proxy list: text parsed into records, and environment variables
 * written as text. Parse and FromEnvironment wrap the two functions so that a case is just input
 * and expected output, and the variables come from a map, so the real environment plays no part.
 * The last test runs the reader class on queries of its own.
 */
#include "foundation/links/ProxySetting.h"

#include <gtest/gtest.h>

#include <map>

namespace zk::win32 {
namespace {

using ZkTorvane::CProxyRecord;

// User and password stay empty. Record equality compares all five fields, so each comparison with
// this value also shows that the parser left those two alone.
CProxyRecord Record(uint32_t type, std::u16string server, uint16_t port) {
    CProxyRecord r;
    r.type = type;
    r.server = std::move(server);
    r.port = port;
    return r;
}

// Works on a copy of start, which lets a test begin with filled records and show that an entry
// left them unchanged.
ProxyRecords Parse(const std::u16string& list, const ProxyRecords& start = ProxyRecords()) {
    ProxyRecords records = start;
    ParseProxyList(list, &records);
    return records;
}

// Cuts each unit down to one char, which is enough for the ASCII lists used as trace labels.
std::string Narrow(const char16_t* text) {
    return std::string(text, text + std::char_traits<char16_t>::length(text));
}

TEST(ProxySettingTest, EntriesFillTheirRecords) {
    struct Case {
        const char16_t* list;
        CProxyRecord http, ftp, https, socks;
    } cases[] = {
        // A plain entry serves HTTP, FTP and HTTPS.
        {u"h0:8080 http=later:1", Record(2, u"h0", 8080), Record(2, u"h0", 8080),
         Record(2, u"h0", 8080), CProxyRecord()},
        // Protocol entries fill their own records; unknown protocols are skipped.
        {u"http=h1:80  ftp=f1:21 socks=s1:1080 gopher=g:70", Record(2, u"h1", 80),
         Record(3, u"f1", 21), CProxyRecord(), Record(1, u"s1", 1080)},
    };
    // In the first list the plain entry ends the parse, so "later:1" is never read and the SOCKS
    // record stays at its defaults. The double blank in the second makes an empty piece that must
    // not count as an entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.list));
        const ProxyRecords r = Parse(c.list);
        EXPECT_EQ(r.http, c.http);
        EXPECT_EQ(r.ftp, c.ftp);
        EXPECT_EQ(r.https, c.https);
        EXPECT_EQ(r.socks, c.socks);
    }
}

TEST(ProxySettingTest, NamedSchemeSetsTheType) {
    struct Case {
        const char16_t* list;
        CProxyRecord https;
    } cases[] = {
        {u"https=ftp://p:21", Record(3, u"p", 21)},
        {u"https=http://p:80", Record(2, u"p", 80)},
        {u"https=gopher://p:70", Record(0, u"p", 70)},
        {u"https=p:443", Record(2, u"p", 443)},
        {u"https=p:", Record(2, u"p", 0)},
    };
    // An unknown scheme gives type 0 but still stores server and port, and "p:" shows that a
    // missing port number reads as 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.list));
        EXPECT_EQ(Parse(c.list).https, c.https);
    }
    // The SOCKS record keeps type 1 although the entry names http.
    EXPECT_EQ(Parse(u"socks=http://s:1").socks, Record(1, u"s", 1));
}

TEST(ProxySettingTest, EntriesWithoutServerChangeNothing) {
    ProxyRecords start;
    start.http = Record(2, u"old", 1);
    // In turn: no colon, nothing before the colon, a port above 65535, and no entry at all.
    for (const char16_t* list : {u"http=h3", u"http=:80", u"http=h:70000", u""}) {
        EXPECT_EQ(Parse(list, start).http, start.http);
    }
    // A plain entry without a server does not end the list.
    EXPECT_EQ(Parse(u"nohost http=h:1").http, Record(2, u"h", 1));
}

// Runs the list builder on a map in place of the environment. Names are matched with case, and a
// name not in the map counts as not set.
std::string FromEnvironment(const std::map<std::string, std::string>& vars) {
    return ProxyListFromEnvironment([&](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    });
}

TEST(ProxySettingTest, EnvironmentVariablesBecomeAProxyList) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> vars;
        const char* list;
    } cases[] = {
        {"nothing set", {}, ""},
        {"one variable", {{"http_proxy", "http://p:3128/"}}, "http=http://p:3128"},
        {"upper case", {{"HTTPS_PROXY", "p:8443"}}, "https=p:8443"},
        {"lower case first", {{"ftp_proxy", "a:1"}, {"FTP_PROXY", "b:2"}}, "ftp=a:1"},
        {"credentials dropped", {{"http_proxy", "http://user:secret@p:80"}}, "http=http://p:80"},
        {"all_proxy fills the rest",
         {{"all_proxy", "http://all:8080"}, {"https_proxy", "s:443"}},
         "http=http://all:8080 https=s:443 ftp=http://all:8080"},
        {"socks all_proxy", {{"ALL_PROXY", "socks5h://s:1080"}}, "socks=s:1080"},
        {"blank or IPv6 values skipped",
         {{"http_proxy", "a b:1"}, {"ftp_proxy", "http://[::1]:3128"}},
         ""},
        // Read back as a list, "=" would let one variable fill another protocol's record.
        {"values with = skipped", {{"http_proxy", "ftp=f:21"}, {"all_proxy", "socks=s:1"}}, ""},
    };
    // The expected texts also fix the order: protocol entries come out as http, https, ftp,
    // whatever the order of the map. In the "=" case both values are refused, so all_proxy cannot
    // fill in for http_proxy either.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FromEnvironment(c.vars), c.list);
    }
}

TEST(ProxySettingTest, ReaderLoadsOnceAtConstruction) {
    const ie_proxy_setting setting(
        [] { return std::optional<std::string>("http=h1:80 socks=s:1080"); });
    CProxyRecord r;
    setting.get_http_proxy(&r);
    EXPECT_EQ(r, Record(2, u"h1", 80));
    setting.get_socks_proxy(&r);
    EXPECT_EQ(r, Record(1, u"s", 1080));
    // No "ftp=" entry was in the list, so the getter must overwrite the SOCKS values still in r
    // with a default record.
    setting.get_ftp_proxy(&r);
    EXPECT_EQ(r, CProxyRecord());

    // One query answers an empty list and the other fails. Both end in default records, because a
    // new object starts with them.
    for (auto query :
         {ie_proxy_setting::ProxyListQuery([] { return std::optional<std::string>(""); }),
          ie_proxy_setting::ProxyListQuery([] { return std::optional<std::string>(); })}) {
        const ie_proxy_setting none(query);
        none.get_https_proxy(&r);
        EXPECT_EQ(r, CProxyRecord());
    }
}

}  // namespace
}  // namespace zk::win32
