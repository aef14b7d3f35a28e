/*
 * Turns a data node tree into bytes and back again. EncodeTree walks the tree into a scratch body,
 * parent before children, and only then writes the header, which needs the body's length.
 * DecodeTree checks the header, then lets DecodeNode build a new tree; all levels of that
 * recursion share one Reader, so the read position carries on from child to child. Both assign the
 * caller's result only after everything has succeeded.
 */
#include "NodeCodec.h"

#include <cstring>

namespace zk_data {
namespace {

constexpr char kMagic[4] = {'Z', 'K', 'D', 'N'};
constexpr uint8_t kFlagChildren = 0x01;

void PutU16(std::string* out, uint16_t v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string* out, uint32_t v) {
    // The shift binds tighter than the mask, so each pass takes one byte, lowest first: 5 becomes
    // 05 00 00 00.
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

void PutU64(std::string* out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

// A failure can leave a half-written body in out, which is why EncodeTree passes a scratch string
// and not the caller's.
HRESULT EncodeNode(const CDataNode& node, bool withChildren, uint32_t depth, std::string* out) {
    if (depth > kMaxDepth) return ZK_DATA_E_TOO_DEEP;
    out->push_back(static_cast<char>(node.type()));
    if (node.type() == kValueString) {
        const std::u16string& text = node.text();
        // Keeps the byte size of the text within 32 bits too: 2147483647 units are 4294967294
        // bytes.
        if (text.size() > UINT32_MAX / 2) return ZK_DATA_E_MALFORMED;
        PutU32(out, static_cast<uint32_t>(text.size()));
        for (char16_t c : text) PutU16(out, c);
    } else if (node.type() == kValueInt64) {
        PutU64(out, static_cast<uint64_t>(node.number()));
    }
    if (!withChildren) return os::S_OK;
    if (node.children().size() > UINT32_MAX) return ZK_DATA_E_MALFORMED;
    PutU32(out, static_cast<uint32_t>(node.children().size()));
    // The map iterates in ascending byte order, which DecodeNode insists on; it also makes equal
    // trees give equal bytes.
    for (const auto& [name, child] : node.children()) {
        // Relies on names shorter than 65536 bytes, the limit GetChild states; a longer one would
        // be written with a cut length and break the reading of all that follows.
        PutU16(out, static_cast<uint16_t>(name.size()));
        out->append(name);
        HRESULT hr = EncodeNode(*child, withChildren, depth + 1, out);
        if (FAILED(hr)) return hr;
    }
    return os::S_OK;
}

// Reads from a bounded span; every read checks the bytes left first.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t count) : m_p(bytes), m_left(count) {}
    size_t left() const { return m_left; }
    bool U8(uint8_t* v) {
        return Take(1, [&](const uint8_t* p) { *v = p[0]; });
    }
    bool U16(uint16_t* v) {
        return Take(2, [&](const uint8_t* p) { *v = static_cast<uint16_t>(p[0] | p[1] << 8); });
    }
    bool U32(uint32_t* v) {
        // Widened before shifting: as an int, a top byte of 0x80 or more would run into the sign
        // bit.
        return Take(4, [&](const uint8_t* p) {
            *v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        });
    }
    bool U64(uint64_t* v) {
        return Take(8, [&](const uint8_t* p) {
            uint64_t x = 0;
            for (int i = 7; i >= 0; --i) x = x << 8 | p[i];
            *v = x;
        });
    }
    bool Bytes(size_t n, const uint8_t** p) {
        return Take(n, [&](const uint8_t* q) { *p = q; });
    }

private:
    template <class F>
    bool Take(size_t n, F f) {
        // Compares counts and not pointers, so a huge n cannot wrap around. A refused read leaves
        // the position where it was.
        if (m_left < n) return false;
        f(m_p);
        m_p += n;
        m_left -= n;
        return true;
    }
    const uint8_t* m_p;
    size_t m_left;
};

// Expects a freshly created node. On failure it may be partly filled, and DecodeTree then drops
// the whole new tree.
HRESULT DecodeNode(Reader& in, bool withChildren, uint32_t depth, CDataNode* node) {
    if (depth > kMaxDepth) return ZK_DATA_E_TOO_DEEP;
    uint8_t type = 0;
    if (!in.U8(&type)) return ZK_DATA_E_TRUNCATED;
    if (type == kValueString) {
        uint32_t units = 0;
        if (!in.U32(&units)) return ZK_DATA_E_TRUNCATED;
        // Checked against what is left before anything is allocated.
        if (units > in.left() / 2) return ZK_DATA_E_TRUNCATED;
        const uint8_t* p = nullptr;
        if (!in.Bytes(size_t{units} * 2, &p)) return ZK_DATA_E_TRUNCATED;
        std::u16string text(units, u'\0');
        for (uint32_t i = 0; i < units; ++i)
            text[i] = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
        node->SetText(std::move(text));
    } else if (type == kValueInt64) {
        uint64_t v = 0;
        if (!in.U64(&v)) return ZK_DATA_E_TRUNCATED;
        node->SetNumber(static_cast<int64_t>(v));
    } else if (type != kValueNone) {
        return ZK_DATA_E_MALFORMED;
    }
    if (!withChildren) return os::S_OK;
    uint32_t count = 0;
    if (!in.U32(&count)) return ZK_DATA_E_TRUNCATED;
    // Points at the key inside the map. Map entries do not move when others are added, so it stays
    // valid for the next pass.
    const std::string* previous = nullptr;
    // The count needs no check of its own: each pass reads at least a two-byte key length, so a
    // false count runs out of bytes and ends as truncated.
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t keyLength = 0;
        const uint8_t* key = nullptr;
        if (!in.U16(&keyLength) || !in.Bytes(keyLength, &key)) return ZK_DATA_E_TRUNCATED;
        if (keyLength == 0 || std::memchr(key, 0, keyLength)) return ZK_DATA_E_MALFORMED;
        std::string name(reinterpret_cast<const char*>(key), keyLength);
        // One comparison refuses both disorder and repeats: "b" then "a" fails, and so does "a"
        // then "a".
        if (previous && !(*previous < name)) return ZK_DATA_E_MALFORMED;
        os::ComPtr<CDataNode> child = CDataNode::Create();
        if (!child) return os::E_OUTOFMEMORY;
        HRESULT hr = DecodeNode(in, withChildren, depth + 1, child.Get());
        if (FAILED(hr)) return hr;
        auto it = node->mutable_children().emplace(std::move(name), std::move(child)).first;
        previous = &it->first;
    }
    return os::S_OK;
}

}  // namespace

HRESULT EncodeTree(const CDataNode& root, bool withChildren, std::string* out) {
    std::string body;
    HRESULT hr = EncodeNode(root, withChildren, 0, &body);
    if (FAILED(hr)) return hr;
    if (body.size() > UINT32_MAX - kHeaderSize) return ZK_DATA_E_MALFORMED;
    out->clear();
    out->reserve(kHeaderSize + body.size());
    out->append(kMagic, sizeof kMagic);
    out->push_back(static_cast<char>(kCodecVersion));
    out->push_back(static_cast<char>(withChildren ? kFlagChildren : 0));
    PutU16(out, 0);
    PutU32(out, static_cast<uint32_t>(body.size()));
    out->append(body);
    return os::S_OK;
}

HRESULT DecodeTree(const uint8_t* bytes, size_t count, os::ComPtr<CDataNode>* out) {
    if (!bytes || !out) return os::E_POINTER;
    Reader in(bytes, count);
    const uint8_t* magic = nullptr;
    if (!in.Bytes(sizeof kMagic, &magic)) return ZK_DATA_E_TRUNCATED;
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) return ZK_DATA_E_BAD_MAGIC;
    uint8_t version = 0;
    uint8_t flags = 0;
    uint16_t reserved = 0;
    uint32_t bodyLength = 0;
    if (!in.U8(&version)) return ZK_DATA_E_TRUNCATED;
    // Settled before the other fields are read, so bytes of another version get this code whatever
    // follows.
    if (version != kCodecVersion) return ZK_DATA_E_BAD_VERSION;
    if (!in.U8(&flags) || !in.U16(&reserved) || !in.U32(&bodyLength)) return ZK_DATA_E_TRUNCATED;
    if ((flags & ~kFlagChildren) != 0 || reserved != 0) return ZK_DATA_E_MALFORMED;
    if (bodyLength > in.left()) return ZK_DATA_E_TRUNCATED;
    // The body must fill the rest exactly. With 5 bytes left, a stated 9 is truncated and a stated
    // 4 is malformed.
    if (bodyLength < in.left()) return ZK_DATA_E_MALFORMED;

    os::ComPtr<CDataNode> root = CDataNode::Create();
    if (!root) return os::E_OUTOFMEMORY;
    HRESULT hr = DecodeNode(in, (flags & kFlagChildren) != 0, 0, root.Get());
    if (FAILED(hr)) return hr;
    // The stated length can fit while the tree ends earlier; the surplus bytes are refused here.
    if (in.left() != 0) return ZK_DATA_E_MALFORMED;
    *out = std::move(root);
    return os::S_OK;
}

}  // namespace zk_data
