// Shapes shared by the exported request functions.
#pragma once

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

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

// The answer of a query with one number out whose fallback comes from the
// request (its task, say): fallbackOf(operation).
template <class T, class FallbackOf>
te_result QueryNumberFrom(Call& call, te_handle handle, T* out, FallbackOf fallbackOf) {
    Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    if (!out) return TE_ERROR_GENERIC;
    *out = static_cast<T>(call.Value(0, fallbackOf(*op)));
    return TE_OK;
}

// Writes the scripted text at position, else fallback, as WriteText does.
inline te_result WriteScriptedText(Call& call, uint32_t position, te_char* buffer, uint32_t* length,
                                   const std::u16string& fallback = {}) {
    const std::u16string* text = call.Text(position);
    return WriteText(buffer, length, text ? *text : fallback);
}

// The answer of a query with one text out: the scripted text at position, else fallback.
inline te_result QueryText(Call& call, te_handle handle, uint32_t position, te_char* buffer, uint32_t* length,
                           const std::u16string& fallback) {
    Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    return WriteScriptedText(call, position, buffer, length, fallback);
}

// Fills an array from the scripted bytes, as WriteEntries does.
inline te_result WriteScriptedEntries(Call& call, void* entries, uint32_t* count, size_t entrySize) {
    const std::vector<uint8_t>* bytes = call.Bytes();
    return WriteEntries(entries, count, entrySize, bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0);
}

// Fills an array from the task's own entries, as WriteEntries does.
template <class Entry>
te_result WriteEntriesOf(Entry* entries, uint32_t* count, const std::vector<Entry>& from) {
    return WriteEntries(entries, count, sizeof(Entry), reinterpret_cast<const uint8_t*>(from.data()),
                        from.size() * sizeof(Entry));
}

// The answer of a query that fills an array from the scripted bytes.
inline te_result QueryEntries(Call& call, te_handle handle, void* entries, uint32_t* count, size_t entrySize) {
    Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    return WriteScriptedEntries(call, entries, count, entrySize);
}

// Hands a block the engine built to the caller and counts it live under kind
// until its release; -1 when the block could not be built.
template <class Record>
te_result HandOut(Engine& engine, uint32_t kind, Record* record, Record** out) {
    if (!record) return TE_ERROR_GENERIC;
    engine.AddLive(kind, record);
    *out = record;
    return TE_OK;
}

// Takes back a block handed out under kind: -1 (and counted) when the engine
// does not hold it, else the block is freed.
inline te_result ReleaseLive(Call& call, uint32_t kind, void* block) {
    if (!call.engine().RemoveLive(kind, block)) return TE_ERROR_GENERIC;
    std::free(block);
    return TE_OK;
}

// The answer of a task-information query: TE_ERROR_NO_TASK for an unknown task,
// -1 for a null out, else the task is moved on and the block build(task, tick)
// makes is handed out under kind.
template <class Record, class Build>
te_result QueryTaskInfo(Call& call, te_task_id task, Record** info, uint32_t kind, Build build) {
    Engine& e = call.engine();
    Task* t = e.FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    if (!info) return TE_ERROR_GENERIC;
    e.Advance(t);
    return HandOut(e, kind, build(*t, e.engineTick), info);
}

}  // namespace te
