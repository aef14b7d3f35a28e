/*
 * Shares one window timer among the timed commands of equal interval. m_intervals maps an interval
 * to its timer id, m_timers maps that id to its commands, and both must change together. OnTimer
 * ticks from a local batch listed in m_batches, so Remove and CancelAll, called from inside a
 * tick, can still take commands out of it.
 */
#include "foundation/command/CommandTimerManager.h"

#include <algorithm>

#include "foundation/command/CommandProcessorBase.h"
#include "foundation/command/TimedCommand.h"
#include "platform/VerifyFailure.h"

namespace ZkTorvane {

bool CCommandTimerManager::Add(CTimedCommand* command, uint32_t intervalMs) {
    // After this a failed SetTimer leaves the command unregistered. Re-adding the sole user of an
    // interval kills its timer and sets a new one.
    Remove(command);
    auto interval = m_intervals.find(intervalMs);
    if (interval != m_intervals.end()) {
        m_timers.emplace(interval->second, command);
        return true;
    }
    const uintptr_t timerId = m_processor->SetTimer(intervalMs);
    if (timerId == 0) return false;
    m_timers.emplace(timerId, command);
    m_intervals.emplace(intervalMs, timerId);
    return true;
}

bool CCommandTimerManager::Remove(CTimedCommand* command) {
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const auto& entry) { return entry.second == command; });
    if (it == m_timers.end()) return false;
    const uintptr_t timerId = it->first;
    m_timers.erase(it);
    for (auto* batch : m_batches) std::erase(*batch, command);
    // Others still tick on this id: with commands a and b at 200 ms, removing a keeps the timer.
    if (m_timers.count(timerId) != 0) return true;
    std::erase_if(m_intervals, [&](const auto& entry) { return entry.second == timerId; });
    return m_processor->KillTimer(timerId);
}

bool CCommandTimerManager::OnTimer(uintptr_t timerId) {
    auto [first, last] = m_timers.equal_range(timerId);
    if (first == last) return false;
    std::vector<CTimedCommand*> batch;
    for (auto it = first; it != last; ++it) batch.push_back(it->second);
    m_batches.push_back(&batch);
    while (!batch.empty()) {
        CTimedCommand* command = batch.front();
        // Taken out before its tick, since the tick may delete the command.
        batch.erase(batch.begin());
        if (command->GetPriority() == 0) continue;
        // A failed check inside one command's tick fails that tick only.
        os::GuardVerify(
            [&] {
                command->OnTimer();
                return 0;
            },
            0);
    }
    m_batches.remove(&batch);
    return true;
}

void CCommandTimerManager::CancelAll() {
    std::vector<uintptr_t> ids;
    for (const auto& [interval, timerId] : m_intervals) ids.push_back(timerId);
    m_timers.clear();
    m_intervals.clear();
    // A tick in progress (the processor stopped from inside it) ticks nobody more.
    for (auto* batch : m_batches) batch->clear();
    for (uintptr_t id : ids) m_processor->KillTimer(id);
}

}  // namespace ZkTorvane
