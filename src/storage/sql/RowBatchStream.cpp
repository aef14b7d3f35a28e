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
    if (!m_filling) m_filling = TakeBatch();
    if (m_filling->GetRowCount() == 0) m_filling->SetColumnCount(row.GetColumnCount());
    if (!row.AppendTo(m_filling.get())) return false;
    if (m_filling->GetRowCount() >= kBatchRows) Hand(std::move(m_filling));
    return true;
}

bool CRowBatchStream::WaitForReader(uint64_t given) {
    // A reader that gives nothing back within the stall time is not waited
    // for again.
    const bool woken = m_given.Wait(kStallMs);
    os::MutexLock lock(m_mutex);
    // A reader inside a row is at work (perhaps in a loop of its own): the
    // command must not complete under it.
    if (!woken && m_progress == given && !m_inRow) m_stalled = true;
    return !m_stalled;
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
    const size_t rows = m_inHand->GetRowCount();
    while (m_nextRow < rows) {
        m_reader->ReadRow(m_inHand->GetRow(m_nextRow++));
        ++m_rowsRead;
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

void CRowBatchStream::TellEndIfDone() {
    {
        os::MutexLock lock(m_mutex);
        if (m_inHand || !m_ready.empty() || !m_ended || m_endTold) return;
        m_endTold = true;
    }
    m_reader->OnEndOfRows();
    {
        os::MutexLock lock(m_mutex);
        ++m_progress;
    }
    m_given.Set();
}

void CRowBatchStream::OnBatchesPosted() {
    ZK_ASSERT_THREAD(m_interfaceThread);
    {
        os::MutexLock lock(m_mutex);
        m_posted = false;
    }
    // A row's reader that pumped messages: the outer call reads on.
    if (m_busy) return;
    // One batch at most per message, and at most one slice of it: whatever is
    // queued behind runs before the rest. The deadline is never 0 (no deadline).
    const uint32_t deadline = (os::TickCount() + kSliceMs) | 1;
    if (m_inHand || TakeReady()) {
        if (ReadBatchInHand(deadline)) GiveBack();
    }
    TellEndIfDone();
    bool more = false;
    {
        os::MutexLock lock(m_mutex);
        more = m_inHand || !m_ready.empty();
    }
    if (more) Post();
}

void CRowBatchStream::ReadRemaining() {
    ZK_ASSERT_THREAD(m_interfaceThread);
    assert(!m_busy);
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
