// One call of an exported function: holds the engine's lock for the call, logs
// "name(arguments)", refuses the call while the engine cannot take it and hands
// out the answers a test scripted for the function.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "Engine.h"
#include "platform/text/Text.h"

namespace te {

// A wide string argument with its length in characters.
struct W {
    const te_char* text;
    uint32_t length;
};
// A narrow string argument with its length in bytes.
struct A {
    const char* text;
    uint32_t length;
};

inline void AppendArg(std::string* out, W s) {
    if (!s.text) {
        *out += "null";
        return;
    }
    *out += '"';
    *out += os::ToUtf8(std::u16string_view(s.text, s.length));
    *out += '"';
}
inline void AppendArg(std::string* out, A s) {
    if (!s.text) {
        *out += "null";
        return;
    }
    *out += '"';
    out->append(s.text, s.length);
    *out += '"';
}
template <class T>
void AppendArg(std::string* out, const T& value) {
    if constexpr (std::is_pointer_v<T>) {
        *out += value ? "ptr" : "null";
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        *out += std::to_string(unsigned(value));
    } else {
        *out += std::to_string(value);
    }
}

// Which engine states a function works in.
enum class Gate {
    Running,   // refused before init_u, after uninit and while the engine is down
    AnyState,  // pure parsers, releases of what the caller holds, life-cycle calls
};

class SCOPED_CAPABILITY Call {
public:
    template <class... Args>
    explicit Call(Gate gate, const char* name, const Args&... args) ACQUIRE(g_mutex)
        : m_engine(Engine::Get()), m_gate(gate), m_name(name) {
        g_mutex.Lock();
        std::string text = name;
        text += '(';
        bool first = true;
        ((text += first ? "" : ",", first = false, AppendArg(&text, args)), ...);
        text += ')';
        m_engine.Record(name, std::move(text));
    }
    ~Call() RELEASE() { g_mutex.Unlock(); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    Engine& engine() { return m_engine; }
    const std::string& name() const { return m_name; }

    // The answer of a call the engine cannot take now, else 0.
    te_result Refusal() const REQUIRES(g_mutex) {
        if (m_gate == Gate::AnyState) return TE_OK;
        if (m_engine.down) return TE_ERROR_ENGINE_DOWN;
        return m_engine.initialized ? TE_OK : TE_ERROR_NOT_INITIALIZED;
    }

    // A code scripted for the next call of this function.
    bool Scripted(te_result* result) REQUIRES(g_mutex) {
        return m_engine.TakePushed(m_name, result);
    }

    // 0 when the task exists, else TE_ERROR_NO_TASK.
    te_result TaskResult(te_task_id task) REQUIRES(g_mutex) {
        return m_engine.FindTask(task) ? TE_OK : TE_ERROR_NO_TASK;
    }

    // Keeps the call's record argument for te_ctl_last_record.
    template <class Record>
    void KeepRecord(const Record* record, te_task_id task = TE_NO_ENGINE_TASK, size_t count = 1)
        REQUIRES(g_mutex) {
        m_engine.KeepRecord(m_name, task, record, sizeof(Record) * count);
    }

    // Keeps (or, for null, forgets) the task's record under key.
    template <class Record>
    void KeepTaskRecord(const Record* record, te_task_id task, uint32_t key) REQUIRES(g_mutex) {
        m_engine.KeepTaskRecord(m_name, task, key, record, sizeof(Record));
    }

    // Starts a request: answers 0 and a handle, -1 for a null out handle,
    // TE_ERROR_NO_TASK when taskBound and the task does not exist.
    te_result Submit(te_handle* handle, te_task_id task, bool taskBound,
                     std::vector<uint64_t> params = {}, std::u16string text = {})
        REQUIRES(g_mutex) {
        if (!handle) return TE_ERROR_GENERIC;
        if (taskBound && !m_engine.FindTask(task)) return TE_ERROR_NO_TASK;
        *handle = m_engine.NewOperation(m_name, task, std::move(params));
        m_engine.operations[*handle].text = std::move(text);
        return TE_OK;
    }

    // The answer of a query: TE_NO_ENGINE_OPERATION for a handle the engine does not
    // hold, TE_RESULT_PENDING while polls are left, then the decided answer (a
    // scripted code, else 0), the same on every later query until the release.
    te_result Answer(te_handle handle, Operation** op) REQUIRES(g_mutex) {
        auto it = m_engine.operations.find(handle);
        if (it == m_engine.operations.end()) return TE_NO_ENGINE_OPERATION;
        Operation& operation = it->second;
        if (operation.pendingLeft > 0) {
            --operation.pendingLeft;
            return TE_RESULT_PENDING;
        }
        if (!operation.decided) {
            operation.decided = true;
            te_result scripted = TE_OK;
            if (Scripted(&scripted)) operation.answer = scripted;
        }
        *op = &operation;
        return operation.answer;
    }

    uint64_t Value(size_t index, uint64_t fallback) const REQUIRES(g_mutex) {
        return m_engine.Value(m_name, index, fallback);
    }
    const std::vector<uint8_t>* Bytes() const REQUIRES(g_mutex) { return m_engine.Bytes(m_name); }
    const std::u16string* Text(uint32_t position) const REQUIRES(g_mutex) {
        return m_engine.Text(m_name, position);
    }
    const uint32_t* ReportedTextLength(uint32_t position) const REQUIRES(g_mutex) {
        return m_engine.ReportedTextLength(m_name, position);
    }

private:
    Engine& m_engine;
    const Gate m_gate;
    std::string m_name;
};

}  // namespace te

// Enters an exported function: lock, log, refuse while the engine cannot take the
// call, and answer a scripted code if one waits.
#define TE_BEGIN(...)                                                                  \
    ::te::Call call(::te::Gate::Running, __func__ __VA_OPT__(, ) __VA_ARGS__);         \
    if (const te_result refused_ = call.Refusal(); refused_ != TE_OK) return refused_; \
    if (te_result scripted_ = 0; call.Scripted(&scripted_)) return scripted_
// Enters a query function, whose scripted code applies only once it answers.
#define TE_BEGIN_QUERY(...)                                                    \
    ::te::Call call(::te::Gate::Running, __func__ __VA_OPT__(, ) __VA_ARGS__); \
    if (const te_result refused_ = call.Refusal(); refused_ != TE_OK) return refused_
// Enters a function that works in every engine state.
#define TE_BEGIN_ANY_STATE(...)                                                 \
    ::te::Call call(::te::Gate::AnyState, __func__ __VA_OPT__(, ) __VA_ARGS__); \
    if (te_result scripted_ = 0; call.Scripted(&scripted_)) return scripted_
