#include "foundation/command/IdleMemoryRelease.h"

#include <algorithm>

#include "foundation/command/CommandMemory.h"
#include "foundation/command/MessageWindow.h"
#include "platform/ResourceUsage.h"

namespace ZkTorvane {

void CIdleMemoryRelease::Start(CMessageWindow* window) {
    ZK_ASSERT_THREAD(m_thread);
    Stop();
    if (!window) return;
    m_timerId = window->SetTimer(kCheckPeriodMs);
    if (m_timerId != 0) m_window = window;
    m_heapHighMark = os::HeapBytesInUse();
}

void CIdleMemoryRelease::Stop() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_window) (void)m_window->KillTimer(m_timerId);
    m_window = nullptr;
    m_timerId = 0;
}

bool CIdleMemoryRelease::OnTimer(uintptr_t timerId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_window || timerId != m_timerId) return false;
    const size_t freed = ReleaseIdleCommandMemory(kQuietTicks);
    const uint64_t inUse = os::HeapBytesInUse();
    m_heapHighMark = std::max(m_heapHighMark, inUse);
    // The allocator keeps freed pages resident that lie below blocks in use
    // (task records unloaded, command blocks freed in the middle of the heap).
    if (freed >= kHandBackBytes || m_heapHighMark - inUse >= kHandBackBytes) {
        os::ReleaseFreeHeap();
        m_heapHighMark = inUse;
    }
    return true;
}

}  // namespace ZkTorvane
