// Shapes shared by the exported request functions.
#pragma once

#include <array>
#include <cstdlib>
#include <cstring>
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

// Out parameter i of a query takes the scripted value i, else fallback i.
template <class T>
void AssignValue(Call& call, size_t i, std::initializer_list<uint64_t> fallbacks, T* out)
    REQUIRES(g_mutex) {
    const uint64_t fallback = i < fallbacks.size() ? *(fallbacks.begin() + i) : 0;
    *out = static_cast<T>(call.Value(i, fallback));
}

// The answer of a query whose out parameters are numbers.
template <class... T>
te_result QueryNumbers(Call& call, te_handle handle, std::initializer_list<uint64_t> fallbacks,
                       T*... outs) REQUIRES(g_mutex) {
    Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    if ((... || !outs)) return TE_ERROR_GENERIC;
    size_t i = 0;
    (AssignValue(call, i++, fallbacks, outs), ...);
    return TE_OK;
}

// The answer of a query with one number out whose fallback is a field of the
// request's task (0 when the task is gone).
template <class T, class Field>
te_result QueryTaskNumber(Call& call, te_handle handle, T* out, Field Task::*field)
    REQUIRES(g_mutex) {
    Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    if (!out) return TE_ERROR_GENERIC;
    const Task* t = call.engine().FindTask(op->task);
    *out = static_cast<T>(call.Value(0, t ? uint64_t(t->*field) : 0));
    return TE_OK;
}

// Writes the scripted text at position, else fallback, as WriteText does.
inline te_result WriteScriptedText(Call& call, uint32_t position, te_char* buffer, uint32_t* length,
                                   const std::u16string& fallback = {}) REQUIRES(g_mutex) {
    const std::u16string* text = call.Text(position);
    const te_result r = WriteText(buffer, length, text ? *text : fallback);
    if (const uint32_t* reported = call.ReportedTextLength(position); r == TE_OK && reported)
        *length = *reported;
    return r;
}

// The answer of a query with one text out: the scripted text at position, else fallback.
inline te_result QueryText(Call& call, te_handle handle, uint32_t position, te_char* buffer,
                           uint32_t* length, const std::u16string& fallback) REQUIRES(g_mutex) {
    Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    return WriteScriptedText(call, position, buffer, length, fallback);
}

// Fills an array from the scripted bytes, as WriteEntries does.
inline te_result WriteScriptedEntries(Call& call, void* entries, uint32_t* count, size_t entrySize)
    REQUIRES(g_mutex) {
    const std::vector<uint8_t>* bytes = call.Bytes();
    // Switched on: what fits the room is written, the count claims all, the answer is 0.
    if (count && bytes && call.engine().overstated.count(call.name()) &&
        bytes->size() / entrySize > *count) {
        if (*count && !entries) return TE_ERROR_GENERIC;
        std::memcpy(entries, bytes->data(), *count * entrySize);
        *count = uint32_t(bytes->size() / entrySize);
        return TE_OK;
    }
    return WriteEntries(entries, count, entrySize, bytes ? bytes->data() : nullptr,
                        bytes ? bytes->size() : 0);
}

// Fills an array from the task's own entries, as WriteEntries does.
template <class Entry>
te_result WriteEntriesOf(Entry* entries, uint32_t* count, const std::vector<Entry>& from) {
    return WriteEntries(entries, count, sizeof(Entry),
                        reinterpret_cast<const uint8_t*>(from.data()), from.size() * sizeof(Entry));
}

// The answer of a query that fills an array from the scripted bytes.
inline te_result QueryEntries(Call& call, te_handle handle, void* entries, uint32_t* count,
                              size_t entrySize) REQUIRES(g_mutex) {
    Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    return WriteScriptedEntries(call, entries, count, entrySize);
}

// Hands a block the engine built to the caller and counts it live under kind
// until its release; -1 when the block could not be built.
template <class Record>
te_result HandOut(Engine& engine, uint32_t kind, Record* record, Record** out) REQUIRES(g_mutex) {
    if (!record) return TE_ERROR_GENERIC;
    engine.AddLive(kind, record);
    *out = record;
    return TE_OK;
}

// Takes back a block handed out under kind: -1 (and counted) when the engine
// does not hold it, else the block is freed.
inline te_result ReleaseLive(Call& call, uint32_t kind, void* block) REQUIRES(g_mutex) {
    if (!call.engine().RemoveLive(kind, block)) return TE_ERROR_GENERIC;
    std::free(block);
    return TE_OK;
}

// The answer of a task-information query: TE_ERROR_NO_TASK for an unknown task,
// -1 for a null out, else the task is moved on and the block build(task, tick)
// makes is handed out under kind.
template <class Record, class Build>
te_result QueryTaskInfo(Call& call, te_task_id task, Record** info, uint32_t kind, Build build)
    REQUIRES(g_mutex) {
    Engine& e = call.engine();
    Task* t = e.FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    if (!info) return TE_ERROR_GENERIC;
    e.Advance(t);
    return HandOut(e, kind, build(*t, e.Tick()), info);
}

}  // namespace te
