/*
 * Ticks a command from its free processor's timers and reports a passed deadline to OnTick;
 * starting, stopping and finishing tolerate a command without a processor.
 */
#include "foundation/command/TimedCommand.h"

#include "foundation/command/FreeCommandProcessor.h"
#include "platform/Clock.h"

namespace ZkTorvane {

namespace {
CFreeCommandProcessor* FreeProcessorOf(CCommand* command) {
    return static_cast<CFreeCommandProcessor*>(command->GetProcessor());
}
}  // namespace

bool CTimedCommand::StartTimer(uint32_t intervalMs, uint32_t timeoutMs) {
    CFreeCommandProcessor* processor = FreeProcessorOf(this);
    if (!processor || !processor->GetTimerManager().Add(this, intervalMs)) return false;
    m_timeout = timeoutMs;
    // With a timeout of 5000 at tick 1000 the deadline is 6000.
    m_deadline = timeoutMs ? os::TickCount() + timeoutMs : 0;
    return true;
}

void CTimedCommand::StopTimer() {
    m_timeout = 0;
    m_deadline = 0;
    if (CFreeCommandProcessor* processor = FreeProcessorOf(this)) {
        processor->GetTimerManager().Remove(this);
    }
}

bool CTimedCommand::Finish(HRESULT result) {
    CFreeCommandProcessor* processor = FreeProcessorOf(this);
    return processor && processor->Finish(this, result, true);
}

void CTimedCommand::OnTimer() {
    bool timedOut = false;
    // The timeout, not the deadline, tells whether a limit is set, since a deadline that wraps
    // around can itself be 0.
    if (m_timeout != 0 && os::TickReached(os::TickCount(), m_deadline)) {
        timedOut = true;
        StopTimer();
    }
    // Comes last because OnTick may call Finish, which deletes this command.
    OnTick(timedOut);
}

}  // namespace ZkTorvane
