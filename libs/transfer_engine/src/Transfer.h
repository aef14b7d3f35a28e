// One P2SP download over the network through libcurl (http, https, ftp) into
// the task's ".vd" file. A control thread starts one connection; when the
// server answers byte ranges it opens more, each on a thread of its own
// fetching a slot of the file (Pieces.h) and writing it at its offset. Once the
// data file may have holes the ranges it holds are kept in the ".vd.cfg"
// (RangeRecord.h); without that record a download resumes after the bytes the
// data file holds. Owned by its engine task (under the engine's lock); ends,
// and is joined, with it.
//
// States: connecting -> downloading -> complete | failed; Stop from any state.
// A server that answers a range with the whole file puts the download on one
// connection, from the file's start.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DataWriter.h"
#include "Pieces.h"
#include "RangeRecord.h"
#include "TransferOptions.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/Sync.h"

namespace te {

// What a transfer has done so far.
struct TransferStatus {
    int32_t state = 0;               // a TE_TASK_STATE_* value
    uint32_t failureCode = 0;        // a TE_FAILURE_* value once failed
    uint64_t fileSize = 0;           // 0 until the server told it
    uint64_t received = 0;           // bytes in the data file
    uint64_t speed = 0;              // bytes per second, over all connections
    uint32_t connections = 0;        // connections in use
    bool ranges = true;              // false once the server is known to refuse byte ranges
    std::vector<ByteRange> written;  // the ranges the data file holds
    std::string serverName;          // the file's name as the server gave it, one component
};

// True for a URL the transfer fetches: http, https or ftp.
bool IsTransferUrl(const std::string& url);

class Transfer final {
public:
    // Starts fetching url into dataPath + ".vd" over at most connections
    // connections; knownSize is the file's size an earlier transfer was told (0
    // unknown), which a resumed answer must match; options are what its
    // requests carry. Null when the thread could not start.
    static std::unique_ptr<Transfer> Start(std::string url, std::u16string dataPath,
                                           uint64_t knownSize, uint32_t connections,
                                           TransferOptions options);
    // Stops the transfer and waits for its threads: the bytes written stay.
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    TransferStatus Status() const;

private:
    Transfer(std::string url, std::u16string dataPath, uint64_t knownSize, uint32_t connections,
             TransferOptions options);
    // The control thread.
    void Run();
    // Reads the record or the data file's length into m_pieces; false when the
    // data file cannot be used.
    bool Load();
    // A connection's thread: fetches slots until none is left or it must stop.
    void Work();
    // Fetches one slot, resuming after resets; false when the connection ends
    // for good (the failure, a stop or a restart is set).
    bool Fetch(size_t slot);
    void Fail(uint32_t failureCode);
    // Writes the record; sync also puts the data file on the disk first.
    void Persist(bool sync);
    void Finish(int32_t state, uint32_t failureCode);
    // Keeps the name an answer of url gave the file (its Content-Disposition, else the URL's).
    void TakeServerName(const std::string& disposition, const std::string& url);
    // Starts a connection's thread (counted in m_running already); the first
    // one failing to start fails the download.
    void StartConnection(bool first);
    void ConnectionEnded();

    friend struct TransferAttempt;

    const std::string m_url;
    const std::u16string m_dataPath;
    const uint64_t m_knownSize;
    const uint32_t m_connections;
    const TransferOptions m_options;
    const std::string m_boot;
    std::atomic<bool> m_stopping{false};
    DataWriter m_writer;  // opened by the control thread before any connection
    ConfigFile m_config;
    bool m_hasConfig = false;
    std::string m_urlLine;
    os::Thread m_thread;
    std::vector<std::unique_ptr<os::Thread>> m_workers;  // the control thread's
    os::Mutex m_persistMutex;
    uint64_t m_persisted GUARDED_BY(m_persistMutex) = 0;
    mutable os::Mutex m_mutex;
    std::condition_variable m_changed;  // an answer came or a connection ended
    // Guarded by m_mutex:
    TransferStatus m_status GUARDED_BY(m_mutex);
    Pieces m_pieces GUARDED_BY(m_mutex);
    std::string m_location GUARDED_BY(m_mutex);    // the URL after redirects
    std::string m_validator GUARDED_BY(m_mutex);   // the server's file's validator
    bool m_answered GUARDED_BY(m_mutex) = false;   // the first connection got its answer
    bool m_restart GUARDED_BY(m_mutex) = false;    // a range was answered with the whole file
    bool m_recording GUARDED_BY(m_mutex) = false;  // the ".vd.cfg" holds the record
    bool m_failed GUARDED_BY(m_mutex) = false;
    uint32_t m_running GUARDED_BY(m_mutex) = 0;  // connection threads not ended
    uint64_t m_snapshots GUARDED_BY(m_mutex) = 0;
    RangeSet m_synced GUARDED_BY(m_mutex);
    double m_lastSync GUARDED_BY(m_mutex) = 0;
    std::vector<uint64_t> m_speeds GUARDED_BY(m_mutex);  // by slot
};

}  // namespace te
