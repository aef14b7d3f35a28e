// Text spliced into a statement at a $?n$ point. Only text the code generates
// can become a fragment: SQL written in the source (a CSqlLiteral, which only a
// compile-time constant can make), integers it formats, blob literals it builds
// from bytes and column names of the schema. Outside text (names, URLs,
// keywords) has no way in: it is bound as a parameter instead. Interface thread
// (built with the statement), read by the serial worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ZkTorvane {

// SQL text written in the source; the consteval constructor refuses anything
// that is not a constant expression.
class CSqlLiteral {
public:
    consteval CSqlLiteral(const char16_t* text) : m_text(text) {}
    const char16_t* GetText() const { return m_text; }

private:
    const char16_t* m_text;
};

class CSqlFragment {
public:
    CSqlFragment() = default;
    CSqlFragment(CSqlLiteral literal) { Append(literal); }

    CSqlFragment& Append(CSqlLiteral literal);
    CSqlFragment& AppendInt64(int64_t value);
    // The values in order as signed decimals of their width separated by ","
    // ("5,7"), matching what the one-key forms bind.
    CSqlFragment& AppendIdList(std::span<const uint64_t> ids);
    CSqlFragment& AppendIdList(std::span<const uint32_t> ids);
    // Another fragment's text; a refused piece there spoils this one too.
    CSqlFragment& Append(const CSqlFragment& other);
    // A name its caller checked against a closed list (SchemaColumn: the columns
    // of the schema); an unknown one makes the fragment invalid.
    CSqlFragment& AppendCheckedName(std::u16string_view name, bool known);

    // False once something was refused: such a fragment is never spliced.
    bool IsValid() const { return m_valid; }
    const std::u16string& GetText() const { return m_text; }

private:
    std::u16string m_text;
    bool m_valid = true;
};

}  // namespace ZkTorvane
