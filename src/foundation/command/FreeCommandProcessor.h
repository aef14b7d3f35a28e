// Runs every command whose kind does not lead to SerialCommandKind: engine requests
// (timed commands) and thread commands. It has no thread: a command executes inside
// Submit on the interface thread and stays outstanding until it finishes, from a
// timer tick or through the channels. Owned by the executor. Interface thread.
#pragma once

#include <memory>
#include <set>

#include "foundation/command/CommandProcessorBase.h"
#include "foundation/command/CommandTimerManager.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CFreeCommandProcessor final : public CCommandProcessorBase {
public:
    explicit CFreeCommandProcessor(CCommandProcessor* owner);
    ~CFreeCommandProcessor() override;

    bool Init();
    // Kills every timer; stops and waits for thread commands, then deletes every
    // outstanding command without completion.
    void Stop();

    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) override;
    HRESULT Enqueue(std::unique_ptr<CCommand>& command, int* pAbsorbed) override;
    // Takes the command out of the outstanding set before its completion runs, so a
    // completion that stops the processor does not delete it; answers 0.
    HRESULT BeforeResult(CCommand* command, HRESULT result) override;
    // The command's own answer; BeforeResult already took it out of the
    // outstanding set.
    HRESULT AfterResult(CCommand*, HRESULT, HRESULT commandResult) override {
        return commandResult;
    }
    void OnFailed(CCommand* command) override;

    // The result for Finish that tells the sink nothing.
    static constexpr HRESULT kFinishUnreported = -1;

    // The end of an outstanding command: timer and entry removed, then the sink is
    // told (E_UNEXPECTED: failed; kFinishUnreported: nobody; else finished) and, with
    // doDelete, the command deleted. False when the command is not outstanding.
    bool Finish(CCommand* command, HRESULT result, bool doDelete);
    // Asks every outstanding thread command to stop.
    void CancelAll();
    bool HasKind(const os::GUID& kind);
    // Clears the callback of every outstanding command whose callback is that
    // object and asks those of the cancellable kind to stop. True when one matched.
    bool CancelBoundTo(os::IUnknown* callback);
    bool HasOutstanding() const { return !m_outstanding.empty(); }

    CCommandTimerManager& GetTimerManager() { return m_timers; }

private:
    // Orders owned commands by address and finds them by a raw pointer.
    struct ByAddress {
        using is_transparent = void;
        static const CCommand* Of(const std::unique_ptr<CCommand>& c) { return c.get(); }
        static const CCommand* Of(const CCommand* c) { return c; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return std::less<const CCommand*>()(Of(a), Of(b));
        }
    };

    std::set<std::unique_ptr<CCommand>, ByAddress> m_outstanding;
    CCommandTimerManager m_timers;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
