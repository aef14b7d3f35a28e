// The URL rules of a P2SP task: the stored form, the decoded form of private
// links, the scheme test that picks the engine query, and the ids an
// offline-service link carries. URLs are outside data: every function takes any
// text. Interface thread (decoding asks the engine).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/crypto/HashId20.h"

namespace ZkTorvane {

// A trailing run of '\' and '/' becomes one '/'; any other URL stays as it is.
std::u16string NormalizeP2spUrl(std::u16string_view url);

struct DecodedP2spUrl {
    std::u16string text;  // empty when a private link does not decode
    uint32_t codePage;
};
// A private "valdrun://" link decoded, with the code page the engine detects in
// place of codePage; any other URL as it is.
DecodedP2spUrl DecodeP2spUrl(const std::u16string& url, uint32_t codePage);

// 0 for the streaming schemes (mms, mmst, rtsp, rtspt, sftp, any case) and for
// video-on-demand URLs, else 1; a private link is decoded first.
int UrlSkipsBlockRefresh(const std::u16string& url);
// True when the (decoded) URL starts with "rtsp" in any case.
bool IsRtspUrl(std::u16string_view url);

struct OfflineLinkIds {
    std::optional<CHashId20> cid;  // only ids that are not all zero
    std::optional<CHashId20> gcid;
};
// The ids of an offline-service link (the video-on-demand form for a configured
// host, else the plain form); none when the decoded URL is no such link.
std::optional<OfflineLinkIds> ParseOfflineLinkIds(const std::u16string& decodedUrl);

}  // namespace ZkTorvane
