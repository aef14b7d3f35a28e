#include "storage/sql/SqlFragment.h"

#include <string>
#include <type_traits>

namespace ZkTorvane {

namespace {
void AppendAscii(const std::string& text, std::u16string* pOut) {
    pOut->append(text.begin(), text.end());
}

// Written as the signed value of the same width, as the one-key statements
// bind it: an unsigned 18446744073709551615 would read as a REAL and match no
// stored -1.
template <class Id>
void AppendCommaSeparated(std::span<const Id> ids, std::u16string* pOut) {
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) pOut->push_back(u',');
        AppendAscii(std::to_string(static_cast<std::make_signed_t<Id>>(ids[i])), pOut);
    }
}
}  // namespace

CSqlFragment& CSqlFragment::Append(CSqlLiteral literal) {
    if (literal.GetText()) m_text.append(literal.GetText());
    return *this;
}

CSqlFragment& CSqlFragment::Append(const CSqlFragment& other) {
    m_text.append(other.m_text);
    m_valid = m_valid && other.m_valid;
    return *this;
}

CSqlFragment& CSqlFragment::AppendInt64(int64_t value) {
    AppendAscii(std::to_string(value), &m_text);
    return *this;
}

CSqlFragment& CSqlFragment::AppendIdList(std::span<const uint64_t> ids) {
    AppendCommaSeparated(ids, &m_text);
    return *this;
}

CSqlFragment& CSqlFragment::AppendIdList(std::span<const uint32_t> ids) {
    AppendCommaSeparated(ids, &m_text);
    return *this;
}

CSqlFragment& CSqlFragment::AppendCheckedName(std::u16string_view name, bool known) {
    if (!known) {
        m_valid = false;
        return *this;
    }
    m_text.append(name);
    return *this;
}

}  // namespace ZkTorvane
