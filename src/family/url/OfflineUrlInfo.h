// Links of the offline-download service: they carry in their path or query what a
// P2SP task needs before the engine has seen the file (CID, GCID, size, name,
// extension and, for video on demand, the byte ranges to fetch first). The parsers
// fill a COfflineUrlInfo; every link is outside data and bad ones answer false.
// Interface thread (the host list is the kernel's setting); the parsers
// themselves touch nothing shared.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ZkTorvane {

struct CByteRange {
    uint64_t start = 0;
    uint64_t length = 0;
};

struct COfflineUrlInfo {
    std::string url;        // what the task downloads
    std::string cidText;    // the "tcid" text; for path links the 20 GCID bytes
    uint32_t verified = 0;  // ids taken from the link (path links: digest matched)
    uint32_t kind = 0;      // the path link's kind
    std::string host;
    uint32_t port = 80;
    CByteRange head;
    CByteRange middle;
    CByteRange tail;
    uint32_t valueX = 0;
    uint32_t valueY = 0;
    uint64_t valueZ = 0;
    uint64_t valueW = 0;
    std::string extension;  // with its leading "."
    std::string fileName;
    uint64_t fileSize = 0;
    uint8_t cid[20] = {};
    uint8_t gcid[20] = {};
    std::string extraText;
};

using OfflineQueryMap = std::map<std::string, std::string>;

// The offline-service host names; none until the kernel sets them. Interface thread.
void SetOfflineServiceHosts(std::vector<std::string> hosts);
// True when the URL contains a configured (non-empty) host name. Interface thread.
bool IsOfflineServiceUrl(std::string_view url);

// The query form ("type" = "zvod", ids and name in the query) and the path form
// ("type" = "vod", everything in the path; ParseVodPath). Fills *pInfo and the
// query's key/value pairs into *pQuery; false for anything else.
bool ParseOfflineUrl(std::string_view url, COfflineUrlInfo* pInfo, OfflineQueryMap* pQuery);
// A "type" = "vod" link of a configured offline host whose path parses.
bool ParseOfflineVodUrl(std::string_view url, COfflineUrlInfo* pInfo, OfflineQueryMap* pQuery);

// The path form: scheme/host[:port]/kind/GCID/CID/size/values.../digest/name, with
// hexadecimal ids and numbers, byte ranges by kind and one or two MD5 digests over
// the ids. False for any bad piece, range or digest (*pInfo partly written).
bool ParseVodPath(std::string_view text, COfflineUrlInfo* pInfo);
// The media extension and file name of a text: the first of the known media
// extensions found in its last "." part; false without one.
bool ParseMediaFileName(std::string_view text, COfflineUrlInfo* pInfo);
// The URL, host and port of an embedded URL (ParseUrl); false for a URL ending in
// a space or one that does not parse. The file name becomes empty.
bool ParseEmbeddedUrl(std::string_view url, COfflineUrlInfo* pInfo);

}  // namespace ZkTorvane
