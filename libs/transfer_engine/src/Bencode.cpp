/*
 * Decodes bencoded bytes by recursive descent into a tree of BValue nodes. ParseBencode runs one
 * Parser, whose position and value count are shared by the whole recursion, while the depth
 * travels as an argument. Strings, keys and spans are views into the input, so its buffer must
 * outlive the tree. A failure at any level unwinds as false, and the half-filled tree is dropped.
 */
#include "Bencode.h"

#include <algorithm>

namespace te {
namespace {

class Parser {
public:
    // The + 1 leaves room for a value in very short input: the 2 bytes "le" give 2 / 3 + 1 = 1.
    explicit Parser(std::string_view input)
        : m_in(input), m_maxValues(std::min(kMaxValues, input.size() / kMinValueBytes + 1)) {}

    bool Parse(BValue* out, int depth) {
        // The position check keeps the read of m_in[m_pos] below in range.
        if (depth > kMaxDepth || ++m_values > m_maxValues || m_pos >= m_in.size()) return false;
        const size_t start = m_pos;
        const char c = m_in[m_pos];
        bool ok = false;
        if (c == 'i') {
            ok = ParseInteger(out);
        } else if (c >= '0' && c <= '9') {
            ok = ParseString(out);
        } else if (c == 'l') {
            ++m_pos;
            out->kind = BValue::Kind::List;
            ok = true;
            while (ok && m_pos < m_in.size() && m_in[m_pos] != 'e') {
                out->list.emplace_back();
                ok = Parse(&out->list.back(), depth + 1);
            }
            // The loop also stops at the end of input, where this refuses the unterminated list.
            ok = ok && Expect('e');
        } else if (c == 'd') {
            ++m_pos;
            out->kind = BValue::Kind::Dictionary;
            ok = true;
            while (ok && m_pos < m_in.size() && m_in[m_pos] != 'e') {
                BValue key;
                // Keys bypass Parse, so they don't count towards m_maxValues: "d1:ai1ee" counts 2.
                ok = ParseString(&key);
                if (!ok) break;
                out->keys.push_back(key.string);
                out->values.emplace_back();
                ok = Parse(&out->values.back(), depth + 1);
            }
            ok = ok && Expect('e');
        }
        if (ok) out->span = m_in.substr(start, m_pos - start);
        return ok;
    }

    bool AtEnd() const { return m_pos == m_in.size(); }

private:
    bool Expect(char c) {
        if (m_pos >= m_in.size() || m_in[m_pos] != c) return false;
        ++m_pos;
        return true;
    }

    // The decimal number at the position into *pValue: false for no digit or
    // more than 18 (the value would not fit).
    bool ReadDigits(uint64_t* pValue) {
        uint64_t value = 0;
        size_t digits = 0;
        while (m_pos < m_in.size() && m_in[m_pos] >= '0' && m_in[m_pos] <= '9') {
            if (++digits > 18) return false;
            value = value * 10 + uint64_t(m_in[m_pos] - '0');
            ++m_pos;
        }
        *pValue = value;
        return digits > 0;
    }

    bool ParseInteger(BValue* out) {
        ++m_pos;  // 'i'
        bool negative = false;
        if (m_pos < m_in.size() && m_in[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        uint64_t value = 0;
        if (!ReadDigits(&value) || !Expect('e')) return false;
        out->kind = BValue::Kind::Integer;
        // At most 18 digits keep value below 10^18, so neither the cast nor the negation can
        // overflow.
        out->integer = negative ? -int64_t(value) : int64_t(value);
        return true;
    }

    bool ParseString(BValue* out) {
        uint64_t length = 0;
        if (!ReadDigits(&length) || !Expect(':')) return false;
        // The length must fit in what is left before anything is taken.
        if (length > m_in.size() - m_pos) return false;
        out->kind = BValue::Kind::String;
        out->string = m_in.substr(m_pos, size_t(length));
        m_pos += size_t(length);
        return true;
    }

    std::string_view m_in;
    const size_t m_maxValues;
    size_t m_pos = 0;
    size_t m_values = 0;
};

}  // namespace

// A linear search, so the first of duplicate keys wins. The pointer lasts only while values is
// unchanged.
const BValue* BValue::Find(std::string_view key) const {
    if (kind != Kind::Dictionary) return nullptr;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return &values[i];
    }
    return nullptr;
}

std::optional<BValue> ParseBencode(std::string_view input) {
    Parser parser(input);
    BValue value;
    // AtEnd refuses trailing bytes: "i1ei2e" stops at 3 of 6.
    if (!parser.Parse(&value, 0) || !parser.AtEnd()) return std::nullopt;
    return value;
}

}  // namespace te
