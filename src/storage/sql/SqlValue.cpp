/*
 * Stores parameter values and keeps the list's slots in step with its set bits. The setters here
 * first make the index exist, then assign the slot, then mark it, since MarkSet reads the stored
 * value. The list starts in its inline slots and moves to the vector when it outgrows them; while
 * the vector is non-empty, it alone holds the entries.
 */
#include "storage/sql/SqlValue.h"

#include <algorithm>
#include <utility>

#include "platform/text/Bstr.h"
#include "platform/text/Text.h"

namespace ZkTorvane {

CSqlValue::CSqlValue(const char16_t* text, int length, bool isSystemString) {
    AssignText(text, length, isSystemString);
}

CSqlValue::CSqlValue(const uint8_t* bytes, size_t count) { AssignBlob(bytes, count); }

void CSqlValue::AssignText(const char16_t* text, int length, bool isSystemString) {
    if (!text) {
        m_value = std::monostate();
        return;
    }
    size_t count = 0;
    if (isSystemString) {
        count = os::SysStringLen(const_cast<os::BSTR>(text));
    } else if (length < 0) {
        count = os::StringLength(text);
    } else {
        count = static_cast<size_t>(length);
    }
    if (auto* held = std::get_if<std::u16string>(&m_value)) {
        held->assign(text, count);
    } else {
        m_value.emplace<std::u16string>(text, count);
    }
}

void CSqlValue::AssignBlob(const uint8_t* bytes, size_t count) {
    if (!bytes) {
        m_value = std::monostate();
    } else if (auto* held = std::get_if<std::vector<uint8_t>>(&m_value)) {
        // The source must not lie inside the held blob: vector::assign does not allow its own
        // range.
        held->assign(bytes, bytes + count);
    } else {
        m_value.emplace<std::vector<uint8_t>>(bytes, bytes + count);
    }
}

// An empty text gives a pointer to its terminator, but an empty blob may give null; use IsEmpty to
// detect SQL NULL.
const void* CSqlValue::GetPointer() const {
    if (const auto* text = GetTextString()) return text->c_str();
    if (const auto* blob = GetBlobVector()) return blob->data();
    return nullptr;
}

const char16_t* CSqlValue::GetText(int* pLength) const {
    const auto* text = GetTextString();
    if (pLength) *pLength = text ? static_cast<int>(text->size()) : 0;
    return text ? text->c_str() : nullptr;
}

const uint8_t* CSqlValue::GetBlob(size_t* pCount) const {
    const auto* blob = GetBlobVector();
    if (pCount) *pCount = blob ? blob->size() : 0;
    return blob && !blob->empty() ? blob->data() : nullptr;
}

CSqlValueList& CSqlValueList::operator=(CSqlValueList&& other) noexcept {
    if (this == &other) return *this;
    // Every field goes: the counts and set bits describe the slots they came with.
    for (size_t i = 0; i < kInlineSlots; ++i) m_inline[i] = std::exchange(other.m_inline[i], {});
    m_spilled = std::exchange(other.m_spilled, {});
    m_count = std::exchange(other.m_count, 0);
    m_firstSet = std::exchange(other.m_firstSet, 0);
    m_moreSet = std::exchange(other.m_moreSet, {});
    return *this;
}

void CSqlValueList::Reserve(size_t count) {
    if (count > SlotCount()) Spill(count);
}

// From the inline slots, index 4 gives max(5, 8, 16) = 16 slots; from 16, index 40 gives max(41,
// 32, 16) = 41.
void CSqlValueList::Grow(size_t i) {
    // A list longer than the inline slots is most often a row insert's (a
    // dozen values or more): start at 16, then double.
    Spill(std::max<size_t>({i + 1, 2 * SlotCount(), 16}));
}

void CSqlValueList::Spill(size_t slots) {
    if (!m_spilled.empty()) {
        m_spilled.resize(slots);
        return;
    }
    m_spilled.resize(slots);
    // Slots() switches to the vector once it is non-empty, so the inline values must follow at
    // once.
    for (size_t i = 0; i < kInlineSlots; ++i) m_spilled[i] = std::exchange(m_inline[i], {});
}

void CSqlValueList::SetText(size_t i, const char16_t* text, int length, bool isSystemString) {
    EnsureIndex(i);
    Slots()[i].AssignText(text, length, isSystemString);
    MarkSet(i);
}

void CSqlValueList::SetBlob(size_t i, const uint8_t* bytes, size_t count) {
    EnsureIndex(i);
    Slots()[i].AssignBlob(bytes, count);
    MarkSet(i);
}

void CSqlValueList::MarkSet(size_t i) {
    // Entry 70 is bit 6 of word 1, kept in m_moreSet[0]; resize adds zeroed words.
    const size_t word = i / 64;
    if (word > m_moreSet.size()) m_moreSet.resize(word);
    uint64_t& bits = word == 0 ? m_firstSet : m_moreSet[word - 1];
    const uint64_t bit = uint64_t{1} << (i % 64);
    // A null text or blob leaves the slot empty, so a bit set by an earlier fill has to be
    // cleared.
    if (Slots()[i].IsEmpty()) {
        bits &= ~bit;
    } else {
        bits |= bit;
    }
}

}  // namespace ZkTorvane
