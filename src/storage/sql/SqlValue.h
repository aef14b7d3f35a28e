// Tagged SQL values: one per statement parameter. A value owns its text or blob.
// Values are plain data, built on the interface thread and read by the serial
// worker after the command has been handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ZkTorvane {

// The value types, numbered as they are stored.
enum class SqlValueType : uint32_t {
    Empty = 0,  // SQL NULL
    Int32 = 1,
    Int64 = 2,
    Double = 3,
    Text = 4,
    Blob = 5,
};

class CSqlValue {
public:
    CSqlValue() = default;
    explicit CSqlValue(int32_t value) : m_value(value) {}
    explicit CSqlValue(int64_t value) : m_value(value) {}
    explicit CSqlValue(double value) : m_value(value) {}
    explicit CSqlValue(std::u16string text) : m_value(std::move(text)) {}
    // Text of `length` characters; a null pointer gives the empty value, a set
    // isSystemString takes the length from the BSTR prefix, a negative length
    // takes the text up to its terminator.
    CSqlValue(const char16_t* text, int length, bool isSystemString);
    explicit CSqlValue(std::vector<uint8_t> blob) : m_value(std::move(blob)) {}
    // A null pointer gives the empty value; a non-null pointer with 0 bytes an empty blob.
    CSqlValue(const uint8_t* bytes, size_t count);

    // The same as assigning CSqlValue(text, length, isSystemString), reusing the
    // text's storage when this value holds a text already.
    void AssignText(const char16_t* text, int length, bool isSystemString);
    // The same as assigning CSqlValue(bytes, count), reusing the blob's storage.
    void AssignBlob(const uint8_t* bytes, size_t count);
    // The same as assigning CSqlValue(value).
    void AssignScalar(int32_t value) { m_value.emplace<int32_t>(value); }
    void AssignScalar(int64_t value) { m_value.emplace<int64_t>(value); }
    // The same as assigning CSqlValue(text) or CSqlValue(blob), without the temporary.
    void Take(std::u16string text) { m_value = std::move(text); }
    void Take(std::vector<uint8_t> blob) { m_value = std::move(blob); }

    SqlValueType GetType() const { return static_cast<SqlValueType>(m_value.index()); }
    bool IsEmpty() const { return GetType() == SqlValueType::Empty; }
    // The text or blob payload; null for every other type.
    const void* GetPointer() const;
    // The text and its length in characters; null (length 0) for any other type.
    const char16_t* GetText(int* pLength) const;
    // The blob bytes; null when the value is not a blob or the blob has no bytes.
    const uint8_t* GetBlob(size_t* pCount) const;
    // The scalar payloads; 0 for any other type.
    int32_t GetInt32() const { return Get<int32_t>(); }
    int64_t GetInt64() const { return Get<int64_t>(); }
    double GetDouble() const { return Get<double>(); }
    const std::u16string* GetTextString() const { return std::get_if<std::u16string>(&m_value); }
    const std::vector<uint8_t>* GetBlobVector() const {
        return std::get_if<std::vector<uint8_t>>(&m_value);
    }

    bool operator==(const CSqlValue&) const = default;

private:
    template <class Scalar>
    Scalar Get() const {
        const auto* value = std::get_if<Scalar>(&m_value);
        return value ? *value : Scalar{};
    }

    std::variant<std::monostate, int32_t, int64_t, double, std::u16string, std::vector<uint8_t>>
        m_value;
};

// An index-addressed list of values: entry i is parameter ?(i+1). An entry that
// was never set holds the empty value and binds NULL.
class CSqlValueList {
public:
    CSqlValueList() = default;
    CSqlValueList(const CSqlValueList&) = default;
    CSqlValueList& operator=(const CSqlValueList&) = default;
    // The moved-from list is left empty and may be filled again.
    CSqlValueList(CSqlValueList&& other) noexcept { *this = std::move(other); }
    CSqlValueList& operator=(CSqlValueList&& other) noexcept;

    // Grows the list with empty entries so that index i exists.
    void EnsureIndex(size_t i) {
        if (i < m_count) return;
        if (i >= SlotCount()) Grow(i);
        m_count = i + 1;
    }
    // Room for count entries, so that filling them does not grow the list again.
    void Reserve(size_t count);
    void SetInt32(size_t i, int32_t value) { SetScalar(i, value); }
    void SetInt64(size_t i, int64_t value) { SetScalar(i, value); }
    // Copied into the entry's own storage, which a statement filled again row by
    // row keeps, so that it allocates nothing once its values have grown.
    void SetText(size_t i, const char16_t* text, int length, bool isSystemString);
    void SetText(size_t i, std::u16string text) { SetTaken(i, std::move(text)); }
    void SetBlob(size_t i, const uint8_t* bytes, size_t count);
    void SetBlob(size_t i, std::vector<uint8_t> bytes) { SetTaken(i, std::move(bytes)); }
    void Set(size_t i, CSqlValue value) {
        EnsureIndex(i);
        Slots()[i] = std::move(value);
        MarkSet(i);
    }

    // Entry i, or null outside the list.
    const CSqlValue* GetValue(size_t i) const { return i < m_count ? &Slots()[i] : nullptr; }
    size_t GetCount() const { return m_count; }
    // Calls visit(i, value) for every entry i < end that is not empty, in order.
    template <class Visit>
    void ForEachSet(size_t end, Visit&& visit) const {
        for (size_t word = 0; word <= m_moreSet.size() && word * 64 < end; ++word) {
            for (uint64_t bits = SetWord(word); bits; bits &= bits - 1) {
                const size_t i = word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
                if (i >= end) return;
                visit(i, Slots()[i]);
            }
        }
    }

private:
    // Makes slot i exist; slots past the count are empty already.
    void Grow(size_t i);
    // Moves the slots out of line, into slots of them (more than inline).
    void Spill(size_t slots);
    CSqlValue* Slots() { return m_spilled.empty() ? m_inline : m_spilled.data(); }
    const CSqlValue* Slots() const { return m_spilled.empty() ? m_inline : m_spilled.data(); }
    size_t SlotCount() const { return m_spilled.empty() ? kInlineSlots : m_spilled.size(); }
    template <class Scalar>
    void SetScalar(size_t i, Scalar value) {
        EnsureIndex(i);
        Slots()[i].AssignScalar(value);
        MarkNotEmpty(i);
    }
    template <class Payload>
    void SetTaken(size_t i, Payload payload) {
        EnsureIndex(i);
        Slots()[i].Take(std::move(payload));
        MarkNotEmpty(i);
    }
    // MarkSet for an entry that holds a number, a text or a blob.
    void MarkNotEmpty(size_t i) {
        if (i < 64) {
            m_firstSet |= uint64_t{1} << i;
        } else {
            MarkSet(i);
        }
    }
    void MarkSet(size_t i);
    uint64_t SetWord(size_t word) const { return word == 0 ? m_firstSet : m_moreSet[word - 1]; }

    // The first m_count slots are the list; those past it are empty slots
    // made ahead, so that filling a statement one value at a time does not
    // grow the list at each value. Most statements (an update: a value and its
    // keys) fit the inline slots and allocate none; a longer list moves every
    // slot into m_spilled.
    static constexpr size_t kInlineSlots = 4;
    CSqlValue m_inline[kInlineSlots];
    std::vector<CSqlValue> m_spilled;
    size_t m_count = 0;
    // Bit i % 64 of word i / 64: entry i is not empty. Binding then skips the
    // unset ones. The first word is held inline: most statements have fewer
    // than 64 parameters, and each statement would otherwise allocate it.
    uint64_t m_firstSet = 0;
    std::vector<uint64_t> m_moreSet;
};

}  // namespace ZkTorvane
