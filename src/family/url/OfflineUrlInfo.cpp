/*
 * Turns offline and video-on-demand URLs into a COfflineUrlInfo. ParseOfflineUrl splits off the
 * query and goes by its "type" item: "vod" puts the data in the path, which ParseVodPath reads and
 * checks against MD5 digests, and "zvod" puts it in the query items. ParseOfflineVodUrl takes only
 * the path form, and only for the configured hosts. The parsers write to pInfo as they go, so
 * after false it may be partly filled and is not to be used.
 */
#include "family/url/OfflineUrlInfo.h"

#include <array>

#include "family/url/NarrowText.h"
#include "family/url/OfflineUrlText.h"
#include "family/url/UrlParts.h"
#include "foundation/crypto/Digest.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {
namespace {

// The kernel's setting, read and written on the interface thread only.
struct OfflineHostSetting {
    std::vector<std::string> hosts;
    os::ThreadChecker thread;
};

OfflineHostSetting& OfflineHosts() {
    static OfflineHostSetting setting;
    return setting;
}

// clang-format off
constexpr std::string_view kMediaExtensions[] = {
    ".rmvb", ".mpeg", ".mpga", ".ram", ".wav", ".mp2", ".mp3", ".mpg", ".mpe", ".mov",
    ".avi", ".asf", ".wmv", ".flv", ".mp4", ".wma", ".mkv", ".rm", ".ra",
};
// clang-format on

constexpr uint32_t kKindHeadTail = 2;
constexpr uint32_t kKindExplicitRanges = 10000;
constexpr uint32_t kKindSecondDigest = 1;
constexpr uint64_t kHeadTailSize = 1024;
constexpr uint32_t kDefaultValueX = 512000;

// Splits the URL at "?" into its base and query and reads the query's key=value
// items (a later key wins). False without a query.
bool ReadQuery(std::string_view url, std::string* pBase, OfflineQueryMap* pQuery) {
    std::vector<std::string> parts;
    if (SplitString(url, "?", &parts, true) < 2) return false;
    *pBase = parts[0];
    std::vector<std::string> items;
    SplitString(parts[1], "&", &items, false);
    for (const std::string& item : items) {
        std::vector<std::string> pair;
        // An item that doesn't split into exactly two pieces, such as a bare key, is skipped and
        // doesn't fail the URL. Nothing clears the map first, so items from an earlier call stay
        // in it.
        if (SplitString(item, "=", &pair, false) == 2) (*pQuery)[pair[0]] = pair[1];
    }
    return true;
}

// A missing key and an empty value look the same here; callers that must tell them apart use
// count.
std::string Lookup(const OfflineQueryMap& query, const char* key) {
    const auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

// A hexadecimal big-endian number of at most size bytes.
bool ReadNumber(std::string_view hex, size_t size, uint64_t* pValue) {
    // Room for eight bytes, so size must not be above 8; the callers pass 4 or 8.
    uint8_t bytes[8];
    if (!HexToFixedBuffer(bytes, size, hex, true)) return false;
    uint64_t value = 0;
    // Runs from the last byte down, so byte 0 is the lowest: {0x00, 0x04, 0, 0} gives 0x0400,
    // which is 1024.
    for (size_t i = size; i-- > 0;) value = value << 8 | bytes[i];
    *pValue = value;
    return true;
}

// On failure *pValue keeps what it had. The cast loses nothing, because at most four bytes were
// read.
bool ReadNumber32(std::string_view hex, uint32_t* pValue) {
    uint64_t value = 0;
    if (!ReadNumber(hex, 4, &value)) return false;
    *pValue = static_cast<uint32_t>(value);
    return true;
}

// Pieces 6 onward by kind; every sum and difference is checked against the file
// size first, so that no range wraps.
bool ReadRanges(const std::vector<std::string>& pieces, COfflineUrlInfo* info) {
    // kind and fileSize have to be set before this runs. The ranges are written as start and
    // length.
    const uint64_t size = info->fileSize;
    // A piece that isn't there reads as empty text, so short paths need no separate check.
    auto piece = [&](size_t i) { return i < pieces.size() ? std::string_view(pieces[i]) : ""; };
    if (info->kind == kKindHeadTail) {
        // Only this kind has a fallback: a piece that can't be read gives 512000, while the other
        // kinds fail the URL.
        if (!ReadNumber32(piece(6), &info->valueX)) info->valueX = kDefaultValueX;
        // For 5000 bytes the head is {0, 1024}, the middle {1024, 2952} and the tail {3976, 1024}.
        // At exactly 2048 the middle is empty; below that, head and tail would overlap.
        if (size < 2 * kHeadTailSize) return false;
        info->head = {0, kHeadTailSize};
        info->middle = {kHeadTailSize, size - 2 * kHeadTailSize};
        info->tail = {size - kHeadTailSize, kHeadTailSize};
        info->valueY = kHeadTailSize;
        info->valueZ = 100;
        info->valueW = size - kHeadTailSize;
        return true;
    }
    uint32_t a = 0, b = 0;
    uint64_t last = 0;
    if (!ReadNumber32(piece(6), &a) || !ReadNumber32(piece(7), &b) ||
        !ReadNumber32(piece(8), &info->valueX) || !ReadNumber32(piece(9), &info->valueY) ||
        !ReadNumber(piece(10), 8, &info->valueZ) || !ReadNumber(piece(11), 8, &last)) {
        return false;
    }
    if (info->kind == kKindExplicitRanges) {
        // The sum is made in 64 bits, as two large 32-bit values would wrap. With size 1000, a =
        // 100 and b = 200 the middle is {100, 700} and the tail {800, 200}.
        if (b > size || uint64_t(a) + b > size) return false;
        info->head = {0, a};
        info->middle = {a, size - b - a};
        info->tail = {size - b, b};
        info->valueW = last;
        return true;
    }
    // Here the last value is the tail's start.
    const uint64_t tailStart = last;
    // The tail's start is compared with size before the subtraction, which could wrap otherwise.
    // With size 1000, a = 100, b = 200 and tailStart = 700 the middle is {100, 600}, the tail
    // {700, 300} and valueW 800.
    if (tailStart <= a || tailStart > size || b > size - tailStart) return false;
    info->head = {0, a};
    info->middle = {a, tailStart - a};
    info->tail = {tailStart, size - tailStart};
    info->valueW = size - b;
    return true;
}

// MD5 over GCID, CID and the little-endian file size.
std::array<uint8_t, 8> SizeBytes(uint64_t size) {
    std::array<uint8_t, 8> bytes;
    // Written lowest byte first whatever the machine's byte order, since the digest depends on it:
    // 1024 becomes 00 04 and six zeros.
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(size);
        size >>= 8;
    }
    return bytes;
}

bool FeedIds(zk::win32::Md5Context* md5, const COfflineUrlInfo& info) {
    // Feeds 20 + 20 + 8 = 48 bytes, GCID before CID, and leaves the context open: the first digest
    // finishes it, the second goes on from it.
    const std::array<uint8_t, 8> size = SizeBytes(info.fileSize);
    return md5->Init() && md5->Update(info.gcid, 20) && md5->Update(info.cid, 20) &&
           md5->Update(size.data(), size.size());
}

bool DigestMatches(std::string_view hex, const uint8_t* digest) {
    // Stays unset if the text can't be read; the && below then skips the comparison.
    uint8_t expected[16];
    return HexToFixedBuffer(expected, 16, hex, false) &&
           std::equal(expected, expected + 16, digest);
}

// The second digest continues the MD5 state of the first after its padding and
// length were fed in: the same as the MD5 of the 48 id bytes, their MD5 padding
// (0x80, zeros, the bit length 384 little-endian) and the further texts.
bool SecondDigest(const std::vector<std::string>& pieces, const COfflineUrlInfo& info,
                  uint8_t* digest) {
    // 48 id bytes and these 16 fill one 64-byte MD5 block. The length is 48 * 8 = 384 bits,
    // 0x0180, hence the bytes 0x80, 0x01.
    static constexpr uint8_t kPadding[16] = {0x80, 0,    0, 0, 0, 0, 0, 0,
                                             0x80, 0x01, 0, 0, 0, 0, 0, 0};
    zk::win32::Md5Context md5;
    if (!FeedIds(&md5, info) || !md5.Update(kPadding, sizeof(kPadding))) return false;
    const size_t count = pieces.size();
    // Covers piece 12 up to the fourth from the end, leaving out the second digest, the first
    // digest and the name. With 16 pieces that is piece 12 alone, with 17 pieces 12 and 13.
    for (size_t i = 12; i + 4 <= count; ++i) {
        if (!md5.Update(pieces[i].data(), pieces[i].size())) return false;
    }
    // Fed in as the text in the URL, not as its 16 bytes, so the spelling of the hex digits
    // counts.
    const std::string& firstDigest = pieces[count - 2];
    return md5.Update(firstDigest.data(), firstDigest.size()) && md5.Final(digest);
}

}  // namespace

void SetOfflineServiceHosts(std::vector<std::string> hosts) {
    ZK_ASSERT_THREAD(OfflineHosts().thread);
    OfflineHosts().hosts = std::move(hosts);
}

bool IsOfflineServiceUrl(std::string_view url) {
    ZK_ASSERT_THREAD(OfflineHosts().thread);
    for (const std::string& host : OfflineHosts().hosts) {
        // The host may stand anywhere in the text, and case counts. An empty entry is skipped
        // because it would be found in every URL.
        if (!host.empty() && url.find(host) != std::string_view::npos) return true;
    }
    return false;
}

// Pieces between slashes: 1 is the host with an optional port, 2 the kind, 3 the GCID, 4 the CID,
// 5 the file size, and from 6 the range values. Counted from the end come the name, the first
// digest and, for some kinds, the second digest.
bool ParseVodPath(std::string_view text, COfflineUrlInfo* pInfo) {
    if (!text.empty() && text.back() == ' ') return false;
    std::vector<std::string> pieces;
    if (SplitString(text, "/", &pieces, false) < 5) return false;
    uint32_t kind = 0;
    if (!ParseDecimal(pieces[2], UINT32_MAX, &kind)) return false;

    pInfo->url = std::string(text);
    pInfo->verified = 0;
    std::vector<std::string> hostPort;
    const size_t hostPieces = SplitString(pieces[1], ":", &hostPort, false);
    if (hostPieces == 2) {
        // Without a port in the text, pInfo->port keeps the value it came with.
        if (!ParseDecimal(hostPort[1], kMaxUrlPort, &pInfo->port)) return false;
    } else if (hostPieces != 1) {
        return false;
    }
    pInfo->host = hostPort[0];
    pInfo->kind = kind;

    // The order matters: ReadRanges checks its values against the file size read just before it,
    // and uses the kind set above.
    if (pieces.size() < 6 || !HexToFixedBuffer(pInfo->gcid, 20, pieces[3], false) ||
        !HexToFixedBuffer(pInfo->cid, 20, pieces[4], false) ||
        !ReadNumber(pieces[5], 8, &pInfo->fileSize) || !ReadRanges(pieces, pInfo)) {
        return false;
    }

    const std::string& name = pieces.back();
    // The extension keeps its dot: "film.mkv" gives ".mkv". A name without a dot is refused.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    pInfo->fileName = name;
    pInfo->extension = name.substr(dot);

    const size_t count = pieces.size();
    uint8_t digest[16];
    zk::win32::Md5Context md5;
    if (!FeedIds(&md5, *pInfo) || !md5.Final(digest) || !DigestMatches(pieces[count - 2], digest)) {
        return false;
    }
    // Sixteen is the least that holds a second digest: pieces 0 to 11, one further text, two
    // digests and the name. Fifteen pieces therefore enter this branch and are refused.
    if ((kind == kKindSecondDigest || kind == kKindExplicitRanges) && count >= 15) {
        if (count < 16 || !SecondDigest(pieces, *pInfo, digest) ||
            !DigestMatches(pieces[count - 3], digest)) {
            return false;
        }
        pInfo->extraText = pieces[12];
    }

    pInfo->verified = 1;
    pInfo->cidText.assign(reinterpret_cast<const char*>(pInfo->gcid), 20);
    return true;
}

bool ParseMediaFileName(std::string_view text, COfflineUrlInfo* pInfo) {
    const size_t dot = text.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string candidate = ToLowerAscii(text.substr(dot));
    // The table's order matters, as the first hit wins: ".rmvb" has to come before ".rm", ".ram"
    // before ".ra" and ".mpga" before ".mpg".
    for (std::string_view extension : kMediaExtensions) {
        // The candidate's only dot is its first character, so a hit is always at its start. Text
        // after the extension is allowed: ".mkv&x" counts as ".mkv".
        if (candidate.find(extension) == std::string::npos) continue;
        pInfo->extension = std::string(extension);
        const size_t separator = text.substr(0, dot).find_last_of("=\\/:");
        if (separator != std::string_view::npos) {
            pInfo->fileName = std::string(text.substr(separator + 1));
        } else {
            pInfo->fileName += extension;
        }
        return true;
    }
    return false;
}

bool ParseEmbeddedUrl(std::string_view url, COfflineUrlInfo* pInfo) {
    if (!url.empty() && url.back() == ' ') return false;
    CUrlParts parts;
    if (!ParseUrl(url, &parts)) return false;
    pInfo->url = std::string(url);
    pInfo->host = parts.host;
    pInfo->port = parts.port;
    // ParseUrl leaves the parts' file name empty, so the name (and the extension it
    // would give) comes later from the query or ParseMediaFileName.
    pInfo->fileName = parts.fileName;
    return true;
}

bool ParseOfflineUrl(std::string_view url, COfflineUrlInfo* pInfo, OfflineQueryMap* pQuery) {
    std::string base;
    if (!ReadQuery(url, &base, pQuery) || base.find('.') == std::string::npos) return false;
    const auto type = pQuery->find("type");
    if (type == pQuery->end()) return false;

    if (type->second == "vod") {
        if (!ParseVodPath(base, pInfo)) return false;
        const std::string fileName = pInfo->fileName;
        // The path is parsed again without its last extension, so the name needs two dots. For
        // "film.mkv.xyz" the second pass sets the extension to ".mkv", and the full name saved
        // from the first pass is then put back.
        if (!ParseVodPath(base.substr(0, base.rfind('.')), pInfo)) return false;
        pInfo->fileName = fileName;
        return true;
    }
    if (type->second != "zvod") return false;

    // The GCID is optional here, and one that can't be read doesn't fail the URL; the tcid below
    // is required.
    if (pQuery->count("gcid")) HexToFixedBuffer(pInfo->gcid, 20, Lookup(*pQuery, "gcid"), false);
    if (!pQuery->count("tcid")) return false;
    const std::string name = Lookup(*pQuery, "name");
    const std::string ext = Lookup(*pQuery, "ext");
    // With a name given, the "url" item is stored without being parsed, so host and port are not
    // set from it. Without a name it has to parse.
    if (!name.empty()) {
        pInfo->url = Lookup(*pQuery, "url");
        pInfo->fileName = name;
        pInfo->extension = ext;
    } else {
        const std::string embedded = Lookup(*pQuery, "url");
        if (embedded.empty() || !ParseEmbeddedUrl(embedded, pInfo)) return false;
        if (!ext.empty() && !EqualsIgnoreCaseAscii(ext, pInfo->extension)) pInfo->extension = ext;
    }
    const std::string& extension = pInfo->extension;
    // "film" with ".mkv" becomes "film.mkv"; a name that already ends in the extension is left
    // alone.
    if (!extension.empty() && !pInfo->fileName.ends_with(extension)) pInfo->fileName += extension;

    pInfo->cidText = Lookup(*pQuery, "tcid");
    if (!HexToFixedBuffer(pInfo->cid, 20, pInfo->cidText, false)) return false;
    pInfo->verified = 1;
    // Hexadecimal like the size in the path form: "0400" means 1024 bytes.
    if (!ReadNumber(Lookup(*pQuery, "filesize"), 8, &pInfo->fileSize)) return false;
    // A last try over the whole URL; its answer is ignored, since an unknown extension is no
    // failure.
    if (pInfo->extension.empty()) ParseMediaFileName(url, pInfo);
    return true;
}

bool ParseOfflineVodUrl(std::string_view url, COfflineUrlInfo* pInfo, OfflineQueryMap* pQuery) {
    std::string base;
    // The host check comes first, so for other hosts pQuery stays untouched; it also ties this
    // function to the interface thread.
    if (!IsOfflineServiceUrl(url) || !ReadQuery(url, &base, pQuery) ||
        base.find('.') == std::string::npos) {
        return false;
    }
    // Parsed once, unlike the "vod" case of ParseOfflineUrl, so a name with one dot is enough and
    // the extension is the name's last one.
    return Lookup(*pQuery, "type") == "vod" && ParseVodPath(base, pInfo);
}

}  // namespace ZkTorvane
