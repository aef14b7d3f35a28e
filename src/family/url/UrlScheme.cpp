#include "family/url/UrlScheme.h"

#include "family/url/NarrowText.h"

namespace ZkTorvane {
namespace {

struct SchemeEntry {
    std::string_view text;
    UrlScheme id;
    uint16_t port;
};

// clang-format off
constexpr SchemeEntry kSchemes[] = {
    {"http://",  kSchemeHttp,  80},
    {"ftp://",   kSchemeFtp,   21},
    {"mms://",   kSchemeMms,   1755},
    {"https://", kSchemeHttps, 443},
    {"mmst://",  kSchemeMmst,  1755},
    {"peer://",  kSchemePeer,  3077},
    {"rtsp://",  kSchemeRtsp,  554},
    {"rtspt://", kSchemeRtspt, 554},
    {"ftps://",  kSchemeFtps,  21},
};
// clang-format on

}  // namespace

UrlScheme UrlSchemeFromPrefix(std::string_view scheme) {
    const std::string lower = ToLowerAscii(scheme);
    for (const SchemeEntry& entry : kSchemes) {
        if (entry.text == lower) return entry.id;
    }
    return kSchemeUnknown;
}

uint16_t DefaultPortForScheme(UrlScheme scheme) {
    for (const SchemeEntry& entry : kSchemes) {
        if (entry.id == scheme) return entry.port;
    }
    return 80;
}

}  // namespace ZkTorvane
