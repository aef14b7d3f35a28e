// One of a processor's two message channels (result or error): entries posted
// from any thread, completed in posting order on the interface thread when the
// channel's registered message arrives. While a message is outstanding or a drain
// runs, new entries ride along without another message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/sync/SpinLock.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CCommand;
class CCommandProcessorBase;

// What the processor's OnResult and OnError answer for an entry.
constexpr int kEntryHandled = 1;
constexpr int kEntryRefused = 0;

class CCommandMessageChannel final {
public:
    enum class Kind { Result, Error };
    // What Drain answers.
    static constexpr int kDrainedAll = 0;
    static constexpr int kDrainedNoneOrBad = -1;

    CCommandMessageChannel(CCommandProcessorBase* processor, Kind kind);
    CCommandMessageChannel(const CCommandMessageChannel&) = delete;
    CCommandMessageChannel& operator=(const CCommandMessageChannel&) = delete;

    // Registers the channel's message; false when the name cannot be registered.
    bool Init(const std::u16string& name);
    uint32_t GetMessage() const { return m_message; }

    // Appends an entry and, unless a message is already on its way or a drain runs,
    // posts the channel's message. False when that post failed: the entry stays and
    // goes with the next post that succeeds. Any thread.
    bool Post(CCommand* command, HRESULT value);

    // Hands every entry to the processor, in order, including those posted while
    // it runs. A bad entry (null, or refused by the processor) is skipped and the
    // rest still complete. Answers 0 when every entry was handled, -1 when the
    // channel was empty or an entry was bad. Interface thread.
    int Drain();

    // Forgets the entries of one command (deleted without completion), also those
    // of a drain in progress. Interface thread.
    void RemoveEntries(const CCommand* command);
    // Forgets every entry and answers their commands (nulls included), in order.
    // Interface thread.
    std::vector<CCommand*> TakeCommands();
    // Forgets every entry. Interface thread.
    void Teardown();

private:
    struct Entry {
        CCommand* command;
        HRESULT value;
    };

    CCommandProcessorBase* const m_processor;
    const Kind m_kind;
    uint32_t m_message = 0;
    os::ThreadChecker m_interfaceThread;
    // The batch being drained and the index of its next entry. Interface thread.
    std::vector<Entry> m_batch;
    size_t m_next = 0;

    os::SpinLock m_mutex;
    // Guarded by m_mutex:
    std::vector<Entry> m_entries GUARDED_BY(m_mutex);
    bool m_draining GUARDED_BY(m_mutex) = false;
    bool m_messageOutstanding GUARDED_BY(m_mutex) = false;
};

}  // namespace ZkTorvane
