/*
 * Takes a download URL's query apart and decodes its "fid" value into CID, size and GCID. Parse
 * collects the known keys first and decodes only after the whole query has been read, so a later
 * "fid" or "dt" replaces an earlier one. CID, size, GCID and the flag are written after the last
 * check that can fail; srcid and reduce_cdn are written during the loop.
 */
#include "foundation/links/UrlQuery.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "foundation/Conversions.h"
#include "foundation/crypto/Base64.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

// atol's reading (leading blanks, a sign, digits), held to the 32-bit range.
int32_t LeadingInteger(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int64_t value = 0;
    // One above the int32 maximum, so that -2147483648 can still be reached. Capping at every
    // digit also keeps value * 10 within 64 bits however long the number is.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = std::min(value * 10 + (text[i] - u'0'), kLimit);
    }
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

}  // namespace

bool CUrlQueryParser::Parse() {
    if (m_url.empty()) return false;
    const auto pieces = os::SplitText(m_url, u'?');
    if (pieces.size() < 2) return false;

    int recognised = 0;
    bool haveFid = false;
    std::u16string fid;
    int32_t dt = 0;
    for (std::u16string_view pair : os::SplitText(pieces[1], u'&')) {
        // Empty parts count here: "fid=abc==" is three "=" and no key-value pair,
        // not a "fid" that lost its padding.
        const auto parts = os::SplitText(pair, u'=', true);
        if (parts.size() != 2) continue;
        const std::u16string_view key = parts[0];
        const std::u16string_view value = parts[1];
        if (os::EqualsIgnoreCaseAscii(key, u"fid")) {
            // An empty "fid=" still counts as a recognised key, but it cancels an earlier value.
            fid.assign(value);
            haveFid = !value.empty();
        } else if (os::EqualsIgnoreCaseAscii(key, u"srcid")) {
            m_srcid = LeadingInteger(value);
        } else if (os::EqualsIgnoreCaseAscii(key, u"dt")) {
            dt = LeadingInteger(value);
        } else if (os::EqualsIgnoreCaseAscii(key, u"reduce_cdn")) {
            m_reduceCdn = LeadingInteger(value);
        } else {
            continue;
        }
        ++recognised;
    }
    if (recognised < 2 || !haveFid) return false;

    std::string narrowFid;
    zk::win32::WideToAnsi(fid.data(), fid.size(), &narrowFid);
    std::string decoded;
    if (!zk::win32::Base64DecodeString(narrowFid, &decoded) || decoded.size() != kFidSize)
        return false;
    m_cid.assign(decoded, 0, 20);
    uint64_t size = 0;
    // Byte 27 is the highest and is taken first, byte 20 the lowest: 08 07 06 05 04 03 02 01
    // becomes 0x0102030405060708.
    for (int i = 7; i >= 0; --i)
        size = size << 8 | static_cast<uint8_t>(decoded[20 + static_cast<size_t>(i)]);
    m_fileSize = size;
    m_gcid.assign(decoded, 28, 20);
    m_srcid4 = m_srcid == 4 && dt == 0 ? 1 : 0;
    return true;
}

}  // namespace ZkTorvane
