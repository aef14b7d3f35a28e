// Private links from outside: parsing never crashes or over-reads, and a link
// made from a URL without "%" escapes parses back to that URL.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/links/PrivateLink.h"
#include "platform/text/Text.h"

using namespace zk::win32;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string out;
    ParsePrivateLink(&out, text.c_str());
    (void)IsPrivateLink(text.c_str());
    (void)PercentDecodePrintable(text);
    ParsePrivateLinkWide(&out, os::FromUtf8(text).c_str());
    // Also as the body of a link.
    ParsePrivateLink(&out, (std::string(kPrivateLinkPrefix) + text).c_str());

    if (text.empty() || text.find('\0') != std::string::npos ||
        text.find('%') != std::string::npos) {
        return 0;
    }
    std::string link, url;
    MakePrivateLink(&link, text.c_str());
    ParsePrivateLink(&url, link.c_str());
    if (url != text) std::abort();
    return 0;
}
