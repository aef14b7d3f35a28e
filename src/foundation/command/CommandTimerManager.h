// Multiplexes the free processor's timed commands onto window timers: one timer
// per distinct interval, however many commands poll at it. Interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace ZkTorvane {

class CCommandProcessorBase;
class CTimedCommand;

class CCommandTimerManager final {
public:
    explicit CCommandTimerManager(CCommandProcessorBase* processor) : m_processor(processor) {}
    CCommandTimerManager(const CCommandTimerManager&) = delete;
    CCommandTimerManager& operator=(const CCommandTimerManager&) = delete;

    // Registers the command on its interval's timer (replacing an earlier
    // registration); false when no window timer could be set.
    bool Add(CTimedCommand* command, uint32_t intervalMs);
    // Takes the command off its timer (and out of any tick in progress); kills the
    // timer when nobody else uses it. False when it had no registration.
    bool Remove(CTimedCommand* command);
    // Ticks every command of the timer; false for a timer id it does not hold.
    bool OnTimer(uintptr_t timerId);
    // Kills every timer and forgets every registration, also in a tick in progress.
    void CancelAll();

    size_t TimerCount() const { return m_intervals.size(); }

private:
    CCommandProcessorBase* const m_processor;
    std::multimap<uintptr_t, CTimedCommand*> m_timers;
    std::map<uint32_t, uintptr_t> m_intervals;
    // The batches being ticked right now; a command finished during a tick is
    // taken out of every batch that still holds it.
    std::list<std::vector<CTimedCommand*>*> m_batches;
};

}  // namespace ZkTorvane
