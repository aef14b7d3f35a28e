// The base of the serial and free processors: acceptance of commands, the result
// and error channels, and the completion path on the interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/command/CommandMessageChannel.h"
#include "foundation/command/CommandProcessorHost.h"
#include "platform/MessageLoop.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CCommandProcessor;

// Enqueue's answer for a command the processor took.
constexpr HRESULT kEnqueued = 0;
// BeforeResult's answer that lets the completion go on.
constexpr HRESULT kCompletionGoesOn = 0;
// The value of every serial result entry (storage commands carry their outcome
// inside themselves) and of every error entry.
constexpr HRESULT kPlainEntryValue = 0;

class CCommandProcessorBase {
public:
    explicit CCommandProcessorBase(CCommandProcessor* owner);
    CCommandProcessorBase(const CCommandProcessorBase&) = delete;
    CCommandProcessorBase& operator=(const CCommandProcessorBase&) = delete;
    virtual ~CCommandProcessorBase() = default;

    // Drains a channel whose message this is; true when handled. Interface thread.
    virtual bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                                      os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId);
    // 0 when the processor took the command out of `command` (*pAbsorbed non-zero
    // when another command absorbed it, which then owns it unless it was queued as
    // well), else the code the submitter gets with the command left in `command`.
    // Interface thread.
    virtual HRESULT Enqueue(std::unique_ptr<CCommand>& command, int* pAbsorbed) = 0;
    // 0 lets the completion go on; any other value skips the command's OnResult and
    // becomes the reported result. Interface thread.
    virtual HRESULT BeforeResult(CCommand* command, HRESULT result) = 0;
    // The code reported to the sink, given the command's OnResult answer as
    // commandResult. Interface thread.
    virtual HRESULT AfterResult(CCommand* command, HRESULT result, HRESULT commandResult) = 0;
    // Interface thread.
    virtual void OnFailed(CCommand* command) = 0;

    // Hands the command to Enqueue: S_OK, E_PENDING when absorbed, or the refusal
    // code after deleting the command. Interface thread.
    HRESULT Accept(std::unique_ptr<CCommand> command);

    // Append to the result or error channel. Any thread.
    bool PostResult(CCommand* command, HRESULT value);
    bool PostError(CCommand* command);

    // Complete a command from a channel entry and delete it; 0 for a null command
    // (OnError accepts null: the processor itself failed). Interface thread.
    int OnResult(CCommand* command, HRESULT value);
    int OnError(CCommand* command);

    // Timers on the host's message window, with fresh ids. Interface thread.
    uintptr_t SetTimer(uint32_t intervalMs);
    bool KillTimer(uintptr_t id);

    void SetSink(ICommandProcessorSink* sink) { m_sink = sink; }
    CCommandProcessor* GetOwner() const { return m_owner; }
    CMessageWindow* GetMessageWindow() const;

protected:
    bool InitChannels(const std::u16string& resultName, const std::u16string& errorName);
    void TeardownChannels();
    // Drops channel entries of a command deleted without completion.
    void RemoveChannelEntries(const CCommand* command);
    // Forgets the error channel's entries and answers their commands.
    std::vector<CCommand*> TakeErrorCommands() { return m_errorChannel.TakeCommands(); }
    ICommandProcessorSink* Sink() const { return m_sink; }

private:
    CCommandProcessor* const m_owner;
    ICommandProcessorSink* m_sink = nullptr;
    CCommandMessageChannel m_resultChannel;
    CCommandMessageChannel m_errorChannel;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
