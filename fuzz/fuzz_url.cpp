// URLs from outside: the parser and the percent decoder never over-read or throw,
// a parsed port fits 16 bits, and decoding never grows a text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "family/url/UrlParts.h"

using namespace ZkTorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CUrlParts parts;
    if (ParseUrl(text, &parts)) {
        if (parts.port > kMaxUrlPort || parts.path.empty() != text.empty()) std::abort();
        if (!text.empty() && parts.scheme.find("://") == std::string::npos) std::abort();
    }
    if (PercentDecode(text).size() > text.size()) std::abort();
    return 0;
}
