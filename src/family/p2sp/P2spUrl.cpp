/*
 * Puts a task's URL into its stored form, decodes private links and classifies the result; no
 * state is kept between calls. The refresh test decodes the link itself, while the offline id
 * parser expects text its caller has decoded. That parser returns ids only after the code page
 * conversion and the link parser have both succeeded.
 */
#include "family/p2sp/P2spUrl.h"

#include <algorithm>
#include <array>

#include "family/url/OfflineUrlInfo.h"
#include "family/url/ValdrunLink.h"
#include "platform/text/Text.h"

namespace ZkTorvane {

namespace {

constexpr uint32_t kOfflineCodePage = 936;

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

// An all-zero id counts as absent, so callers never get it as a value.
std::optional<CHashId20> NonZeroId(const uint8_t* bytes) {
    CHashId20 id(bytes, CHashId20::kSize);
    if (id.IsZero()) return std::nullopt;
    return id;
}

}  // namespace

std::u16string NormalizeP2spUrl(std::u16string_view url) {
    const size_t end = url.find_last_not_of(u"/\\");
    // For an empty URL npos + 1 wraps to 0, which equals the size, so it comes back unchanged.
    if (end + 1 == url.size()) return std::u16string(url);
    const size_t kept = end == std::u16string_view::npos ? 0 : end + 1;
    std::u16string normalised;
    normalised.reserve(kept + 1);
    normalised.append(url.substr(0, kept)).push_back(u'/');
    return normalised;
}

DecodedP2spUrl DecodeP2spUrl(const std::u16string& url, uint32_t codePage) {
    if (!IsValdrunPrivateUrlString(url.c_str())) return {url, codePage};
    DecodedP2spUrl decoded{{}, codePage};
    // An undecodable link leaves the text empty, which the callers refuse.
    (void)DecodeValdrunPrivateUrl(url.c_str(), &decoded.text, &decoded.codePage);
    return decoded;
}

int UrlSkipsBlockRefresh(const std::u16string& url) {
    const std::u16string decoded = DecodeP2spUrl(url, 0).text;
    // Without a colon the whole text is taken as the scheme.
    std::u16string scheme = decoded.substr(0, decoded.find(u':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), Lower);
    static constexpr std::array<std::u16string_view, 5> kStreaming = {u"mms", u"mmst", u"rtsp",
                                                                      u"rtspt", u"sftp"};
    if (std::find(kStreaming.begin(), kStreaming.end(), scheme) != kStreaming.end()) return 0;
    return IsVodUrl(url.c_str()) ? 0 : 1;
}

bool IsRtspUrl(std::u16string_view url) {
    static constexpr std::u16string_view kRtsp = u"rtsp";
    if (url.size() < kRtsp.size()) return false;
    for (size_t i = 0; i < kRtsp.size(); ++i) {
        // Only the first four characters count, so "rtspt" and "rtspx" pass too.
        if (Lower(url[i]) != kRtsp[i]) return false;
    }
    return true;
}

std::optional<OfflineLinkIds> ParseOfflineLinkIds(const std::u16string& decodedUrl) {
    const std::optional<std::string> text = os::ToCodePage(kOfflineCodePage, decodedUrl);
    if (!text) return std::nullopt;
    COfflineUrlInfo info;
    OfflineQueryMap query;
    const bool parsed = IsOfflineServiceUrl(*text) ? ParseOfflineVodUrl(*text, &info, &query)
                                                   : ParseOfflineUrl(*text, &info, &query);
    if (!parsed) return std::nullopt;
    // A parsed link can still have both ids empty, so check each one.
    return OfflineLinkIds{NonZeroId(info.cid), NonZeroId(info.gcid)};
}

}  // namespace ZkTorvane
