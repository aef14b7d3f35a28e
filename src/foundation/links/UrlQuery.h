// Reads the identity of the file a download URL leads to from its query: the
// base64 "fid" value (CID, size, GCID) with "srcid", "dt" and "reduce_cdn" beside
// it. One parser per URL; used on one thread at a time.
#pragma once

#include <cstdint>
#include <string>

namespace ZkTorvane {

class CUrlQueryParser {
public:
    // Bytes of a decoded "fid": 20 CID, 8 little-endian size, 20 GCID.
    static constexpr size_t kFidSize = 48;

    explicit CUrlQueryParser(std::u16string url) : m_url(std::move(url)) {}
    virtual ~CUrlQueryParser() = default;

    // True only when a valid "fid" filled the CID, the size and the GCID. Needs a
    // query (the second "?" piece, empty pieces dropped) with at least two of the
    // keys fid, srcid, dt and reduce_cdn (compared without case; each occurrence
    // counts, the last value wins) and a "fid" that decodes to exactly 48 bytes.
    // srcid and reduce_cdn are kept even when the answer is false.
    bool Parse();

    // 20 bytes each, empty until a successful Parse.
    const std::string& GetCid() const { return m_cid; }
    const std::string& GetGcid() const { return m_gcid; }
    uint64_t GetFileSize() const { return m_fileSize; }
    // 1 when srcid is 4 and dt is 0 or absent.
    uint8_t GetSrcid4Flag() const { return m_srcid4; }
    int32_t GetSrcid() const { return m_srcid; }
    int32_t GetReduceCdn() const { return m_reduceCdn; }

private:
    std::u16string m_url;
    std::string m_cid;
    std::string m_gcid;
    uint64_t m_fileSize = 0;
    uint8_t m_srcid4 = 0;
    int32_t m_srcid = 0;
    int32_t m_reduceCdn = 0;
};

}  // namespace ZkTorvane
