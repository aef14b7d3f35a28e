// The engine side of one added download source: nothing submitted, outstanding
// (an engine request handle) or accepted by the engine. The source is resent
// from the refresh pass until the engine has accepted it and lists it; every
// handle is given back to the engine exactly once. Interface thread.
#pragma once

#include <cstdint>

#include "engine/EngineHandle.h"

namespace ZkTorvane {

class CResourceSubmission {
public:
    bool IsAccepted() const { return m_accepted; }
    bool IsOutstanding() const { return m_handle.IsHeld(); }
    // Back to nothing submitted (a repeated addition); an outstanding handle is given back.
    void Reset();
    // One resend step: collects an outstanding answer (0 with value 0 = accepted,
    // else nothing submitted), then, when nothing is submitted or the source was
    // accepted on entry, runs submit(out handle); a failed submit leaves nothing held.
    template <class Submit>
    void Resubmit(Submit submit) {
        const bool acceptedOnEntry = m_accepted;
        if (m_handle.IsHeld() && !CollectAnswer()) return;
        if (m_handle.IsHeld() || (m_accepted && !acceptedOnEntry)) return;
        m_accepted = false;
        if (submit(m_handle.Put()) != 0) m_handle.Release();
    }

private:
    // False while the answer is pending.
    bool CollectAnswer();

    CEngineHandle m_handle;
    bool m_accepted = false;
};

}  // namespace ZkTorvane
