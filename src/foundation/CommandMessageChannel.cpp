#include "foundation/CommandMessageChannel.h"

#include <algorithm>

#include "foundation/CommandProcessorBase.h"
#include "foundation/MessageWindow.h"

namespace ZkTorvane {

CCommandMessageChannel::CCommandMessageChannel(CCommandProcessorBase* processor, Kind kind)
    : m_processor(processor), m_kind(kind) {}

bool CCommandMessageChannel::Init(const std::u16string& name) {
    m_message = os::RegisterWindowMessage(name);
    return m_message != 0;
}

bool CCommandMessageChannel::Post(CCommand* command, HRESULT value) {
    bool mustPost;
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({command, value});
        mustPost = !m_draining && !m_messageOutstanding;
        if (mustPost) m_messageOutstanding = true;
    }
    if (!mustPost) return true;
    CMessageWindow* window = m_processor->GetMessageWindow();
    if (window && os::PostMessage(window->GetHandle(), m_message, 0, 0)) return true;
    // Without this the channel would wait for good for a message that never comes.
    std::lock_guard lock(m_mutex);
    m_messageOutstanding = false;
    return false;
}

int CCommandMessageChannel::Drain() {
    {
        std::lock_guard lock(m_mutex);
        m_messageOutstanding = false;
        if (m_entries.empty()) return -1;
    }
    bool allHandled = true;
    for (;;) {
        // One entry at a time: a completion may stop the processor, which deletes the
        // commands of the entries still waiting and forgets those entries.
        Entry e;
        {
            std::lock_guard lock(m_mutex);
            if (m_entries.empty()) {
                m_draining = false;
                break;
            }
            e = m_entries.front();
            m_entries.pop_front();
            m_draining = true;
        }
        const int handled = m_kind == Kind::Result ? m_processor->OnResult(e.command, e.value)
                                                   : m_processor->OnError(e.command);
        if (!handled) allHandled = false;
    }
    return allHandled ? 0 : -1;
}

void CCommandMessageChannel::RemoveEntries(const CCommand* command) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](const Entry& e) { return e.command == command; });
}

std::vector<CCommand*> CCommandMessageChannel::TakeCommands() {
    std::lock_guard lock(m_mutex);
    std::vector<CCommand*> commands;
    for (const Entry& e : m_entries) commands.push_back(e.command);
    m_entries.clear();
    return commands;
}

void CCommandMessageChannel::Teardown() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_messageOutstanding = false;
}

}  // namespace ZkTorvane
