// Offline and video-on-demand links from outside, in their query and path forms.
// The first byte picks the form; the rest is split at "/" into 4 to 20 pieces.
// With bit 0 set the digest pieces are made right for the ids the link carries,
// so that the ranges, the names and the second digest are reached too.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "family/url/OfflineUrlInfo.h"
#include "family/url/OfflineUrlText.h"
#include "foundation/crypto/Digest.h"

using namespace ZkTorvane;

namespace {

std::string Hex(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

void FixDigests(std::vector<std::string>* pieces) {
    std::vector<std::string>& p = *pieces;
    const size_t count = p.size();
    if (count < 8) return;
    uint8_t ids[48 + 16] = {};
    uint8_t size[8];
    HexToFixedBuffer(ids, 20, p[3], false);
    HexToFixedBuffer(ids + 20, 20, p[4], false);
    HexToFixedBuffer(size, 8, p[5], true);
    std::copy(size, size + 8, ids + 40);
    uint8_t digest[16];
    zk::win32::Md5Digest(ids, 48, digest);
    p[count - 2] = Hex(digest, 16);
    if (count < 16) return;
    std::string message(reinterpret_cast<const char*>(ids), 48);
    message += std::string("\x80\0\0\0\0\0\0\0\x80\x01\0\0\0\0\0\0", 16);
    for (size_t i = 12; i + 4 <= count; ++i) message += p[i];
    message += p[count - 2];
    zk::win32::Md5Digest(message.data(), message.size(), digest);
    p[count - 3] = Hex(digest, 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    SetOfflineServiceHosts({"h.example"});
    COfflineUrlInfo info;
    OfflineQueryMap query;

    if (mode & 2) {
        // The query form, on its own and behind an offline host.
        ParseOfflineUrl(text, &info, &query);
        ParseOfflineUrl("http://h.example/f.zv?type=zvod&" + text, &info, &query);
        ParseOfflineVodUrl(text, &info, &query);
        ParseMediaFileName(text, &info);
        ParseEmbeddedUrl(text, &info);
        return 0;
    }

    std::vector<std::string> pieces;
    SplitString(text, "/", &pieces, false);
    if (pieces.size() < 4 || pieces.size() > 20) return 0;
    pieces[0] = "http:";
    if (mode & 1) FixDigests(&pieces);
    std::string path;
    for (size_t i = 0; i < pieces.size(); ++i) path += (i ? "/" : "") + pieces[i];

    if (ParseVodPath(path, &info)) {
        if (!info.verified || info.head.length > info.fileSize) std::abort();
        if (info.tail.start > info.fileSize || info.tail.length > info.fileSize - info.tail.start)
            std::abort();
        if (info.middle.start > info.fileSize ||
            info.middle.length > info.fileSize - info.middle.start)
            std::abort();
    }
    ParseOfflineUrl(path + "?type=vod", &info, &query);
    ParseOfflineVodUrl(path + "?type=vod&x=" + text, &info, &query);
    return 0;
}
