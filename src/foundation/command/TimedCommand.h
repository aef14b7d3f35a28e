// A free command ticked by a shared window timer until it finishes or its time-out
// passes. Engine requests derive from it. Interface thread throughout.
#pragma once

#include <cstdint>

#include "foundation/command/Command.h"

namespace ZkTorvane {

class CTimedCommand : public CCommand {
public:
    int IsKindOf(const os::GUID& kind) override {
        return kind == TimedCommandKind || kind == FreeCommandKind || CCommand::IsKindOf(kind);
    }

    // Registers the command on the timer of its interval; a non-zero timeout sets
    // the deadline to now + timeout. False when no timer could be set.
    bool StartTimer(uint32_t intervalMs, uint32_t timeoutMs);
    // Clears timeout and deadline and leaves the timer.
    void StopTimer();
    // Ends the outstanding command with result: it is deleted before this answers
    // true, so nothing of it may be touched afterwards. False when not outstanding.
    bool Finish(HRESULT result);

    // A tick of the command's timer: works out the time-out (stopping the timer when
    // it passed) and calls OnTick.
    virtual void OnTimer();

protected:
    virtual void OnTick(bool timedOut) = 0;

private:
    uint32_t m_timeout = 0;
    uint32_t m_deadline = 0;
};

}  // namespace ZkTorvane
