// CRowBatchStream: hands a query's rows from the serial DB worker to the
// interface thread in batches while the query still runs, so that the
// interface thread reads them in short slices between its other messages, at
// the same time as the worker reads on, rather than all at once when the
// command ends. Each row is copied once, into a batch's arenas; a full batch
// is handed over as it is and given back for reuse once read.
//
// The worker posts each full batch to the stream's window and, beyond
// kMaxBatches unread ones, waits for the reader. After the query it waits
// until every batch has been read and the reader has heard the end, so the
// rows of a later statement, and the command's completion, come after. A
// reader that takes nothing for kStallMs while it is not inside a row (its
// loop not pumped), or any reader once the processor is stopping, is waited
// for no longer: the stream has stalled, the loop reads none of it any more,
// and what is left is read by ReadRemaining at the command's completion.
//
// Made, started and destroyed on the interface thread; the worker uses it
// only inside its statement's execution. It may be destroyed inside one of
// its reader's calls (a shut-down there deletes the command): the read then
// unwinds without touching it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/MessageLoop.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/Sync.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/sql/SqlResultSet.h"
#include "storage/sql/SqlRowReader.h"

namespace ZkTorvane {

// Reads the rows of a stream. Interface thread.
class IRowBatchReader {
public:
    // One row, in the query's order; valid during the call. REQUIRES: it
    // pumps no messages (a batch message would read on inside it).
    virtual void ReadRow(const CSqlRow& row) = 0;
    // After the last row, once; before any later statement's rows.
    virtual void OnEndOfRows() = 0;

protected:
    ~IRowBatchReader() = default;
};

class CRowBatchStream final : public ISqlRowVisitor {
public:
    static constexpr size_t kBatchRows = 1024;
    static constexpr size_t kMaxBatches = 8;
    // How long one message reads rows before it lets the loop go on.
    static constexpr uint32_t kSliceMs = 8;
    static constexpr uint32_t kStallMs = 250;

    // reader outlives the stream.
    explicit CRowBatchStream(IRowBatchReader* reader);
    ~CRowBatchStream();
    CRowBatchStream(const CRowBatchStream&) = delete;
    CRowBatchStream& operator=(const CRowBatchStream&) = delete;

    // Makes the window the batches are posted to; false when it cannot be
    // made (the rows then wait for ReadRemaining). Interface thread.
    bool Start();

    // The processor's stop event (null: none), which ends every wait for the
    // reader. Serial DB worker, before the statement runs; stop outlives it.
    void WatchStop(os::Event* stop) { m_stop = stop; }
    // Appends the row to the batch being filled. False when a text cannot be
    // converted. Serial DB worker.
    bool OnRow(const CSqlRowReader& row) override;
    // The query has ended: hands over the last batch and waits until every
    // batch has been read and the end heard (or the reader stalls). Serial DB
    // worker.
    void EndOfRows();

    // Reads every row not read yet, at once, then tells the end unless it was
    // told. Interface thread.
    void ReadRemaining();
    // True once the worker waits for the reader no more. Any thread.
    bool HasStalled();

private:
    // A batch to fill: a read one given back, a new one, or (all kMaxBatches
    // unread) one given back while the worker waits. Serial DB worker.
    std::unique_ptr<CSqlResultSet> TakeBatch();
    void Hand(std::unique_ptr<CSqlResultSet> batch);
    // The window's message: reads for one slice. Interface thread.
    void OnBatchesPosted();
    // Reads rows of the batch in hand from m_nextRow until it is done or
    // deadline (0: none) has passed; true when it is done (false also when the
    // stream was destroyed meanwhile). Interface thread.
    bool ReadBatchInHand(uint32_t deadline);
    // Gives the batch in hand back and wakes the worker. Interface thread.
    void GiveBack();
    // Takes the next ready batch into hand; false when none is ready.
    bool TakeReady();
    // Tells the reader the end once every row is read and the worker has ended;
    // false when the stream was destroyed meanwhile.
    bool TellEndIfDone();
    // Waits for the reader to give back or end; true while worth waiting on.
    // Serial DB worker.
    bool WaitForReader(uint64_t given);
    // Posts the batch message unless one is on its way. Any thread.
    void Post();

    static constexpr size_t kCacheLine = 64;

    IRowBatchReader* const m_reader;
    os::HWND m_window = nullptr;
    // The worker's batch being filled, and its rows. Each thread's fields have
    // a cache line of their own: both change them on every row.
    alignas(kCacheLine) std::unique_ptr<CSqlResultSet> m_filling;
    size_t m_filledRows = 0;
    // The interface thread's batch being read, and its next row.
    alignas(kCacheLine) std::unique_ptr<CSqlResultSet> m_inHand;
    size_t m_nextRow = 0;
    bool m_busy = false;  // inside ReadBatchInHand
    // Set by the destructor: the innermost batch message's flag, which tells
    // it (and it the outer ones) that the stream is gone.
    bool* m_destroyed = nullptr;
    os::Event* m_stop = nullptr;  // the worker's, see WatchStop
    // Set whenever a batch is given back.
    os::Event m_given{false, false};
    os::ThreadChecker m_interfaceThread;

    os::Mutex m_mutex;
    // Guarded by m_mutex:
    std::deque<std::unique_ptr<CSqlResultSet>> m_ready GUARDED_BY(m_mutex);
    std::vector<std::unique_ptr<CSqlResultSet>> m_free GUARDED_BY(m_mutex);
    size_t m_batches GUARDED_BY(m_mutex) = 0;     // made so far
    uint64_t m_progress GUARDED_BY(m_mutex) = 0;  // slices read, batches given back
    bool m_posted GUARDED_BY(m_mutex) = false;    // a message is on its way
    bool m_stalled GUARDED_BY(m_mutex) = false;   // the worker waits no more
    bool m_ended GUARDED_BY(m_mutex) = false;     // the query has ended
    bool m_inRow GUARDED_BY(m_mutex) = false;     // the reader reads a batch
    bool m_endTold GUARDED_BY(m_mutex) = false;
};

}  // namespace ZkTorvane
