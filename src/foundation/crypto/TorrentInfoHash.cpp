#include "foundation/crypto/TorrentInfoHash.h"

#include <cstring>

#include "foundation/crypto/Digest.h"

namespace zk::win32 {
namespace {

// Walks one bencoded value after another over the bytes, checking their form.
class BencodeWalker {
public:
    explicit BencodeWalker(std::string_view in) : m_in(in) {}

    // Steps over the value at the position; false when it is malformed or cut.
    bool SkipValue(int depth) {
        if (depth > kMaxTorrentDepth || AtEnd()) return false;
        const char c = m_in[m_pos];
        if (c == 'i') return SkipInteger();
        if (c >= '0' && c <= '9') return ReadString(nullptr);
        if (c != 'l' && c != 'd') return false;
        ++m_pos;
        while (!AtEnd() && m_in[m_pos] != 'e') {
            if (c == 'd' && !ReadString(nullptr)) return false;
            if (!SkipValue(depth + 1)) return false;
        }
        return Expect('e');
    }

    // The string at the position into *pText (when given); false when malformed.
    bool ReadString(std::string_view* pText) {
        uint64_t length = 0;
        if (!ReadDigits(&length) || !Expect(':')) return false;
        if (length > m_in.size() - m_pos) return false;
        if (pText) *pText = m_in.substr(m_pos, size_t(length));
        m_pos += size_t(length);
        return true;
    }

    bool Expect(char c) {
        if (AtEnd() || m_in[m_pos] != c) return false;
        ++m_pos;
        return true;
    }
    bool AtEnd() const { return m_pos >= m_in.size(); }
    char Peek() const { return m_in[m_pos]; }
    size_t Position() const { return m_pos; }

private:
    // One to 18 decimal digits, the most a 64-bit value always holds.
    bool ReadDigits(uint64_t* pValue) {
        uint64_t value = 0;
        size_t digits = 0;
        while (!AtEnd() && m_in[m_pos] >= '0' && m_in[m_pos] <= '9') {
            if (++digits > 18) return false;
            value = value * 10 + uint64_t(m_in[m_pos] - '0');
            ++m_pos;
        }
        *pValue = value;
        return digits > 0;
    }

    bool SkipInteger() {
        ++m_pos;  // 'i'
        if (!AtEnd() && m_in[m_pos] == '-') ++m_pos;
        uint64_t ignored = 0;
        return ReadDigits(&ignored) && Expect('e');
    }

    std::string_view m_in;
    size_t m_pos = 0;
};

}  // namespace

bool ReadTorrentInfoHash(std::string_view torrent, uint8_t* out) {
    if (!out) return false;
    if (!torrent.empty() && torrent.back() == '\n') torrent.remove_suffix(1);
    BencodeWalker walker(torrent);
    if (!walker.Expect('d')) return false;
    std::string_view info;
    bool found = false;
    while (!walker.AtEnd() && walker.Peek() != 'e') {
        std::string_view key;
        if (!walker.ReadString(&key)) return false;
        const size_t start = walker.Position();
        const bool isDictionary = !walker.AtEnd() && walker.Peek() == 'd';
        if (!walker.SkipValue(1)) return false;
        // The first "info" is the torrent's, as readers look keys up.
        if (!found && key == "info") {
            found = true;
            if (isDictionary) info = torrent.substr(start, walker.Position() - start);
        }
    }
    if (!walker.Expect('e') || !walker.AtEnd() || info.empty()) return false;
    uint8_t digest[kSha1DigestSize];
    if (!Sha1Digest(info.data(), info.size(), digest)) return false;
    std::memcpy(out, digest, sizeof digest);
    return true;
}

}  // namespace zk::win32
