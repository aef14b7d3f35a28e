// Shapes shared by the exported request functions.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "Call.h"
#include "Records.h"

namespace te {

inline std::u16string ToString(const te_char* text, uint32_t length) {
    return text ? std::u16string(text, length) : std::u16string();
}

// The answer of a query whose out parameters are numbers: out i takes the scripted
// value i, else fallback i.
template <class... T>
te_result QueryNumbers(Call& call, te_handle handle, std::initializer_list<uint64_t> fallbacks, T*... outs) {
    Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    if ((... || !outs)) return TE_ERROR_GENERIC;
    size_t i = 0;
    auto assign = [&](auto* out) {
        const uint64_t fallback = i < fallbacks.size() ? *(fallbacks.begin() + i) : 0;
        *out = static_cast<std::remove_pointer_t<decltype(out)>>(call.Value(i, fallback));
        ++i;
    };
    (assign(outs), ...);
    return TE_OK;
}

// The answer of a query with one text out: the scripted text at position, else fallback.
inline te_result QueryText(Call& call, te_handle handle, uint32_t position, te_char* buffer, uint32_t* length,
                           const std::u16string& fallback) {
    Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    const std::u16string* text = call.Text(position);
    return WriteText(buffer, length, text ? *text : fallback);
}

// The answer of a query that fills an array from the scripted bytes.
inline te_result QueryEntries(Call& call, te_handle handle, void* entries, uint32_t* count, size_t entrySize) {
    Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    const std::vector<uint8_t>* bytes = call.Bytes();
    return WriteEntries(entries, count, entrySize, bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0);
}

}  // namespace te
