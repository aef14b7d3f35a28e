// One P2SP download over the network: a thread of its own fetches the task's
// URL through libcurl (http, https, ftp) into the task's ".vd" file, picking up
// after the bytes the file already holds, and reports what it has done. Owned
// by its engine task (under the engine's lock); ends, and is joined, with it.
//
// States: connecting -> downloading -> complete | failed; Stop from any state.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "TransferOptions.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/Sync.h"

namespace te {

// What a transfer has done so far.
struct TransferStatus {
    int32_t state = 0;         // a TE_TASK_STATE_* value
    uint32_t failureCode = 0;  // a TE_FAILURE_* value once failed
    uint64_t fileSize = 0;     // 0 until the server told it
    uint64_t received = 0;     // bytes in the data file, counted from its start
    uint64_t speed = 0;        // bytes per second
    uint32_t connections = 0;  // connections in use
    std::string serverName;    // the file's name as the server gave it, one component
};

// True for a URL the transfer fetches: http, https or ftp.
bool IsTransferUrl(const std::string& url);

class Transfer final {
public:
    // Starts fetching url into dataPath + ".vd"; knownSize is the file's size
    // an earlier transfer was told (0 unknown), which a resumed answer must
    // match; options are what its requests carry. Null when the thread could
    // not start.
    static std::unique_ptr<Transfer> Start(std::string url, std::u16string dataPath,
                                           uint64_t knownSize, TransferOptions options);
    // Stops the transfer and waits for its thread: the bytes written stay.
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    TransferStatus Status() const;

private:
    Transfer(std::string url, std::u16string dataPath, uint64_t knownSize, TransferOptions options);
    void Run();
    void Finish(int32_t state, uint32_t failureCode);
    // Keeps the name an answer of url gave the file (its Content-Disposition, else the URL's).
    void TakeServerName(const std::string& disposition, const std::string& url);

    friend struct TransferAttempt;

    const std::string m_url;
    const std::u16string m_dataPath;
    const uint64_t m_knownSize;
    const TransferOptions m_options;
    std::atomic<bool> m_stopping{false};
    os::Thread m_thread;
    mutable os::Mutex m_mutex;
    // Guarded by m_mutex:
    TransferStatus m_status GUARDED_BY(m_mutex);
};

}  // namespace te
