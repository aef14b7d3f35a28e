#include "storage/sql/RowBatchStream.h"

#include <cassert>
#include <utility>

#include "platform/Clock.h"

namespace ZkTorvane {
namespace {

// The stream's own window takes only this message.
constexpr uint32_t kBatchesPosted = os::WM_USER + 1;

}  // namespace

CRowBatchStream::CRowBatchStream(IRowBatchReader* reader) : m_reader(reader) {}

CRowBatchStream::~CRowBatchStream() {
    ZK_ASSERT_THREAD(m_interfaceThread);
    if (m_destroyed) *m_destroyed = true;
    if (m_window) os::DestroyWindow(m_window);
}

bool CRowBatchStream::Start() {
    ZK_ASSERT_THREAD(m_interfaceThread);
    m_window = os::CreateMessageWindow([this](os::HWND, uint32_t message, os::WPARAM, os::LPARAM) {
        if (message == kBatchesPosted) OnBatchesPosted();
        return os::LRESULT{0};
    });
    return m_window != nullptr;
}

bool CRowBatchStream::OnRow(const CSqlRowReader& row) {
    if (!m_filling) {
        m_filling = TakeBatch();
        m_filling->SetColumnCount(row.GetColumnCount());
        m_filledRows = 0;
    }
    if (!row.AppendTo(m_filling.get())) return false;
    // Counted here: the batch's own count divides its cells by its width, on every row.
    if (++m_filledRows >= kBatchRows) Hand(std::move(m_filling));
    return true;
}

bool CRowBatchStream::WaitForReader(uint64_t given) {
    // A reader that gives nothing back within the stall time is not waited
    // for again; nor is any once the processor stops.
    const bool woken =
        m_stop ? os::WaitAny({&m_given, m_stop}, kStallMs) == 0 : m_given.Wait(kStallMs);
    const bool stopping = m_stop && m_stop->IsSet();
    os::MutexLock lock(m_mutex);
    // A reader inside a row is at work (perhaps in a loop of its own): the
    // command must not complete under it, unless the processor stops (the
    // reader may be the one stopping it, waiting for this worker).
    if (stopping || (!woken && m_progress == given && !m_inRow)) m_stalled = true;
    return !m_stalled;
}

bool CRowBatchStream::HasStalled() {
    os::MutexLock lock(m_mutex);
    return m_stalled;
}

std::unique_ptr<CSqlResultSet> CRowBatchStream::TakeBatch() {
    for (;;) {
        uint64_t given = 0;
        {
            os::MutexLock lock(m_mutex);
            if (!m_free.empty()) {
                std::unique_ptr<CSqlResultSet> batch = std::move(m_free.back());
                m_free.pop_back();
                return batch;
            }
            if (m_batches < kMaxBatches || m_stalled) {
                ++m_batches;
                return std::make_unique<CSqlResultSet>();
            }
            given = m_progress;
        }
        WaitForReader(given);
    }
}

void CRowBatchStream::Post() {
    {
        os::MutexLock lock(m_mutex);
        if (m_posted || !m_window) return;
        m_posted = true;
    }
    // A failed post leaves the rows to ReadRemaining.
    if (!os::PostMessage(m_window, kBatchesPosted, 0, 0)) {
        os::MutexLock lock(m_mutex);
        m_posted = false;
        m_stalled = true;
    }
}

void CRowBatchStream::Hand(std::unique_ptr<CSqlResultSet> batch) {
    {
        os::MutexLock lock(m_mutex);
        m_ready.push_back(std::move(batch));
    }
    Post();
}

void CRowBatchStream::EndOfRows() {
    if (m_filling && m_filling->GetRowCount() > 0) Hand(std::move(m_filling));
    m_filling.reset();
    {
        os::MutexLock lock(m_mutex);
        m_ended = true;
    }
    Post();
    for (;;) {
        uint64_t given = 0;
        {
            os::MutexLock lock(m_mutex);
            if (m_endTold || m_stalled) return;
            given = m_progress;
        }
        if (!WaitForReader(given)) return;
    }
}

bool CRowBatchStream::TakeReady() {
    os::MutexLock lock(m_mutex);
    if (m_ready.empty()) return false;
    m_inHand = std::move(m_ready.front());
    m_ready.pop_front();
    m_nextRow = 0;
    return true;
}

bool CRowBatchStream::ReadBatchInHand(uint32_t deadline) {
    assert(!m_busy);
    m_busy = true;
    {
        os::MutexLock lock(m_mutex);
        m_inRow = true;
    }
    const bool* const destroyed = m_destroyed;
    const size_t rows = m_inHand->GetRowCount();
    while (m_nextRow < rows) {
        m_reader->ReadRow(m_inHand->GetRow(m_nextRow++));
        if (destroyed && *destroyed) return false;
        if (deadline && (m_nextRow & 7) == 0 && os::TickReached(os::TickCount(), deadline)) break;
    }
    {
        os::MutexLock lock(m_mutex);
        m_inRow = false;
        ++m_progress;
    }
    m_busy = false;
    return m_nextRow >= rows;
}

void CRowBatchStream::GiveBack() {
    m_inHand->Clear();
    {
        os::MutexLock lock(m_mutex);
        m_free.push_back(std::move(m_inHand));
        ++m_progress;
    }
    m_given.Set();
}

bool CRowBatchStream::TellEndIfDone() {
    {
        os::MutexLock lock(m_mutex);
        if (m_inHand || !m_ready.empty() || !m_ended || m_endTold) return true;
        m_endTold = true;
    }
    const bool* const destroyed = m_destroyed;
    m_reader->OnEndOfRows();
    if (destroyed && *destroyed) return false;
    {
        os::MutexLock lock(m_mutex);
        ++m_progress;
    }
    m_given.Set();
    return true;
}

void CRowBatchStream::OnBatchesPosted() {
    ZK_ASSERT_THREAD(m_interfaceThread);
    {
        os::MutexLock lock(m_mutex);
        m_posted = false;
        // The worker has gone on without the reader: its command may complete
        // at any message, even one a row's reader pumps, so only
        // ReadRemaining, at that completion, reads the rest.
        if (m_stalled) return;
    }
    // A row's reader that pumped messages: the outer call reads on.
    if (m_busy) return;
    bool destroyed = false;
    bool* const outer = std::exchange(m_destroyed, &destroyed);
    // One batch at most per message, and at most one slice of it: whatever is
    // queued behind runs before the rest. The deadline is never 0 (no deadline).
    const uint32_t deadline = (os::TickCount() + kSliceMs) | 1;
    const bool done = (m_inHand || TakeReady()) && ReadBatchInHand(deadline);
    if (!destroyed && done) GiveBack();
    if (destroyed || !TellEndIfDone()) {
        if (outer) *outer = true;
        return;
    }
    m_destroyed = outer;
    bool more = false;
    {
        os::MutexLock lock(m_mutex);
        more = m_inHand || !m_ready.empty();
    }
    if (more) Post();
}

void CRowBatchStream::ReadRemaining() {
    ZK_ASSERT_THREAD(m_interfaceThread);
    // The worker ends while a batch message reads a row only when it stopped
    // waiting there (a stop, a failed post): that read is still on the stack,
    // so the rows it left stay unread.
    if (m_busy) return;
    while (m_inHand || TakeReady()) {
        ReadBatchInHand(0);
        GiveBack();
    }
    {
        os::MutexLock lock(m_mutex);
        m_ended = true;
    }
    TellEndIfDone();
}

}  // namespace ZkTorvane
