// The file name a server's answer gives, cut to one component.
#include "../../src/ServerName.h"

#include <gtest/gtest.h>

namespace te {
namespace {

// Rows pin the order of the steps: quoting and percent escapes are undone first, then the name is
// cut at the last slash or backslash, so "..%2F..%2Fx.bin" gives "x.bin". The iso-8859-1 byte E9
// comes back as UTF-8 C3 A9, while a koi8-r name yields to the plain filename. The
// control-character row is split into two literals because "\x01b" would read as one escape.
TEST(ServerNameTest, TakesTheDispositionsNameAsOneComponent) {
    struct Case {
        const char* value;
        // Empty when the value gives no usable name.
        const char* name;
    } cases[] = {
        {"attachment; filename=\"report.pdf\"", "report.pdf"},
        {"attachment; filename=plain.txt", "plain.txt"},
        {"attachment; filename=\"a \\\"quoted\\\" name.txt\"", "a \"quoted\" name.txt"},
        // filename* wins, in either order; its charset decides the bytes.
        {"attachment; filename=\"old.txt\"; filename*=UTF-8''%E2%82%AC%20rates.txt",
         "\xE2\x82\xAC rates.txt"},
        {"attachment; filename*=iso-8859-1'en'%E9t%E9.txt; filename=x", "\xC3\xA9t\xC3\xA9.txt"},
        {"attachment; filename*=koi8-r''%C1.txt; filename=\"fallback.txt\"", "fallback.txt"},
        // Whatever escapes the folder is cut to its last piece.
        {"attachment; filename=\"../../etc/passwd\"", "passwd"},
        {"attachment; filename=\"..\\\\..\\\\boot.ini\"", "boot.ini"},
        {"attachment; filename*=UTF-8''..%2F..%2Fx.bin", "x.bin"},
        {"attachment; filename=\"/abs/path/\"", ""},
        {"attachment; filename=\"..\"", ""},
        {"attachment; filename=\"a\x01"
         "b\tc.txt\"",
         "abc.txt"},
        {"attachment", ""},
        {"inline; size=3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(NameFromContentDisposition(c.value), c.name);
    }
}

// Query and fragment go before the last slash is sought, or "file.bin?x=/y#z" would end in "y".
// Decoding precedes the cut to one component, so an encoded slash still separates: "%2e%2e"
// becomes ".." and gives nothing, and the zero byte of "a%00b.iso" is dropped.
TEST(ServerNameTest, TakesTheUrlsLastPathComponentDecoded) {
    struct Case {
        const char* url;
        // Empty also for a URL without a path, so the host is never taken as a file name.
        const char* name;
    } cases[] = {
        {"http://127.0.0.1:8/dir/file.bin?x=/y#z", "file.bin"},
        {"http://127.0.0.1:8/dir/my%20file.bin", "my file.bin"},
        {"http://127.0.0.1:8/dir/..%2F..%2Fescape.bin", "escape.bin"},
        {"http://127.0.0.1:8/dir/%2e%2e", ""},
        {"http://127.0.0.1:8/dir/", ""},
        {"http://127.0.0.1:8", ""},
        {"ftp://127.0.0.1/pub/a%00b.iso", "ab.iso"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(NameFromUrl(c.url), c.name);
    }
}

}  // namespace
}  // namespace te
