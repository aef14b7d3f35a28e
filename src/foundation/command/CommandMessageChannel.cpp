#include "foundation/command/CommandMessageChannel.h"

#include <algorithm>

#include "foundation/command/Command.h"
#include "foundation/command/CommandProcessorBase.h"
#include "foundation/command/MessageWindow.h"
#include "platform/sync/SpinLock.h"

namespace ZkTorvane {

CCommandMessageChannel::CCommandMessageChannel(CCommandProcessorBase* processor, Kind kind)
    : m_processor(processor), m_kind(kind) {}

bool CCommandMessageChannel::Init(const std::u16string& name) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    m_message = os::RegisterWindowMessage(name);
    return m_message != 0;
}

bool CCommandMessageChannel::Post(CCommand* command, HRESULT value) {
    bool mustPost;
    {
        os::SpinLockGuard lock(m_mutex);
        m_entries.push_back({command, value});
        mustPost = !m_draining && !m_messageOutstanding;
        if (mustPost) m_messageOutstanding = true;
    }
    if (!mustPost) return true;
    CMessageWindow* window = m_processor->GetMessageWindow();
    if (window && os::PostMessage(window->GetHandle(), m_message, 0, 0)) return true;
    // Without this the channel would wait for good for a message that never comes.
    os::SpinLockGuard lock(m_mutex);
    m_messageOutstanding = false;
    return false;
}

int CCommandMessageChannel::Drain() {
    ZK_ASSERT_THREAD(m_interfaceThread);
    {
        os::SpinLockGuard lock(m_mutex);
        m_messageOutstanding = false;
        if (m_entries.empty()) return kDrainedNoneOrBad;
    }
    bool allHandled = true;
    // The batch and its index are shared with a drain nested in a completion that
    // pumps messages, so entries still complete once each and in posting order. A
    // completion may also stop the processor, which deletes the commands of the
    // entries still waiting and takes them out of the batch.
    for (;;) {
        if (m_next >= m_batch.size()) {
            m_batch.clear();
            m_next = 0;
            os::SpinLockGuard lock(m_mutex);
            if (m_entries.empty()) {
                m_draining = false;
                break;
            }
            // Swapped, so both lists keep their capacity and posting allocates nothing.
            m_batch.swap(m_entries);
            m_draining = true;
        }
        // A completion meets its command's memory for the first time since the
        // worker wrote it: asked for a few entries ahead, it is on its way meanwhile.
        constexpr size_t kPrefetchAhead = 4;
        if (m_next + kPrefetchAhead < m_batch.size())
            PrefetchCommand(m_batch[m_next + kPrefetchAhead].command);
        const Entry e = m_batch[m_next++];
        const int handled = m_kind == Kind::Result ? m_processor->OnResult(e.command, e.value)
                                                   : m_processor->OnError(e.command);
        if (handled != kEntryHandled) allHandled = false;
    }
    return allHandled ? kDrainedAll : kDrainedNoneOrBad;
}

void CCommandMessageChannel::RemoveEntries(const CCommand* command) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    const auto same = [&](const Entry& e) { return e.command == command; };
    m_batch.erase(std::remove_if(m_batch.begin() + m_next, m_batch.end(), same), m_batch.end());
    os::SpinLockGuard lock(m_mutex);
    std::erase_if(m_entries, same);
}

std::vector<CCommand*> CCommandMessageChannel::TakeCommands() {
    ZK_ASSERT_THREAD(m_interfaceThread);
    std::vector<CCommand*> commands;
    for (size_t i = m_next; i < m_batch.size(); ++i) commands.push_back(m_batch[i].command);
    m_batch.resize(m_next);
    os::SpinLockGuard lock(m_mutex);
    for (const Entry& e : m_entries) commands.push_back(e.command);
    m_entries.clear();
    return commands;
}

void CCommandMessageChannel::Teardown() {
    ZK_ASSERT_THREAD(m_interfaceThread);
    m_batch.resize(m_next);
    os::SpinLockGuard lock(m_mutex);
    m_entries.clear();
    m_messageOutstanding = false;
}

}  // namespace ZkTorvane
