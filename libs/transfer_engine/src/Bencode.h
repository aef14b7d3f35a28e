// A bencode reader for torrent files. Values keep their byte span in the input,
// so the info hash can be taken over the exact bytes of the "info" dictionary.
// Malformed input (bad lengths, leading zeros, unsorted keys are accepted; missing
// terminators, overlong numbers, nesting deeper than kMaxDepth, more values than
// the bounds below) is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer_engine.h"

namespace te {

struct BValue {
    enum class Kind { Integer, String, List, Dictionary };
    Kind kind = Kind::Integer;
    int64_t integer = 0;
    std::string_view string;
    std::vector<BValue> list;
    // Dictionary entries: keys[i] names values[i], in input order.
    std::vector<std::string_view> keys;
    std::vector<BValue> values;
    std::string_view span;  // the value's own bytes in the input

    const BValue* Find(std::string_view key) const;
    bool IsString() const { return kind == Kind::String; }
    bool IsInteger() const { return kind == Kind::Integer; }
    bool IsList() const { return kind == Kind::List; }
    bool IsDictionary() const { return kind == Kind::Dictionary; }
};

constexpr int kMaxDepth = 64;
// Values in one document, a bound on the memory a hostile file can cause (a
// value takes about 120 bytes): room for 16 values (a dictionary, its length,
// its path components in two encodings, ...) per file of the largest torrent.
constexpr size_t kMaxValues = size_t(16) * TE_MAX_TORRENT_FILES;
// Below that, at most one value per kMinValueBytes bytes of input: the values of
// a torrent take at least that on average (every dictionary entry has a key
// besides its value), while a file of empty lists takes 2 each.
constexpr size_t kMinValueBytes = 3;

// The whole input must be one value.
std::optional<BValue> ParseBencode(std::string_view input);

}  // namespace te
