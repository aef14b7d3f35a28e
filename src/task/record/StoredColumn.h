// CStoredColumn<T>: what the file holds of one persisted value while writes of
// it are under way, so that memory can follow the file when a write is not
// kept. The value's owner tells it of each write before submitting it, of each
// write that could not be submitted, and of each outcome; outcomes arrive in
// submission order (one executor, one task), maybe inside the submit. Interface
// thread.
#pragma once

#include <cstdint>

namespace ZkTorvane {

template <class T>
class CStoredColumn {
public:
    // A write was accepted; `before` is the value memory held before it. The
    // first of a run of writes takes it as the file's value.
    void OnWriteAccepted(const T& before) {
        if (m_pending++ == 0) m_file = before;
    }
    // The write last accepted was not submitted after all: it has no outcome.
    void OnWriteWithdrawn() {
        if (m_pending > 0) --m_pending;
    }
    // The next outcome: a kept write is now the file's value. True when it was
    // the last write under way, so the file's value is known.
    bool OnWriteDone(bool kept, const T& written) {
        if (kept) m_file = written;
        return m_pending > 0 && --m_pending == 0;
    }
    const T& FileValue() const { return m_file; }
    bool HasWritesUnderWay() const { return m_pending > 0; }

private:
    T m_file{};
    uint32_t m_pending = 0;
};

}  // namespace ZkTorvane
