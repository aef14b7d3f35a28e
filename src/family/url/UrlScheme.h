// The URL schemes the P2SP family knows, with their ids and default ports. The
// scheme text includes its "://". Any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace ZkTorvane {

enum UrlScheme : uint32_t {
    kSchemeHttp = 0,
    kSchemeFtp = 1,
    kSchemeMms = 2,
    kSchemeHttps = 3,
    kSchemeMmst = 4,
    kSchemePeer = 5,
    kSchemeRtsp = 6,
    kSchemeRtspt = 7,
    kSchemeFtps = 8,
    kSchemeUnknown = 10,
};

// The id of a whole scheme text ("HTTP://" is http), compared after folding ASCII
// A-Z to lower case; kSchemeUnknown for anything else.
UrlScheme UrlSchemeFromPrefix(std::string_view scheme);
// The scheme's default port; 80 for an unknown id.
uint16_t DefaultPortForScheme(UrlScheme scheme);

}  // namespace ZkTorvane
