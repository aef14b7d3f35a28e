// An owning intrusive list of commands (the serial queue's pending commands): it
// deletes what it still holds, and hands a command out as a std::unique_ptr. Used
// under its owner's lock.
#pragma once

#include <memory>

#include "foundation/command/CommandChain.h"

namespace ZkTorvane {

class CCommandList final {
public:
    CCommandList() = default;
    CCommandList(const CCommandList&) = delete;
    CCommandList& operator=(const CCommandList&) = delete;
    ~CCommandList() { Clear(); }

    bool Empty() const { return m_chain.Empty(); }
    size_t Size() const { return m_chain.Size(); }
    CCommand* Front() const { return m_chain.Front(); }
    static CCommand* Next(CCommand* command) { return Chain::Next(command); }
    static CCommand* Prev(CCommand* command) { return Chain::Prev(command); }

    // By queue order, looking from the back (CCommandChain::InsertInOrder).
    void InsertInOrder(std::unique_ptr<CCommand> command) {
        m_chain.InsertInOrder(command.release());
    }
    // Lets go of the first count commands, up to `last`, which the caller then
    // owns; their links are left as they were (CCommandChain::ReleaseFront).
    void ReleaseFront(CCommand* last, size_t count) { m_chain.ReleaseFront(last, count); }
    // REQUIRES: the command is in this list.
    std::unique_ptr<CCommand> Take(CCommand* command) {
        m_chain.Remove(command);
        return std::unique_ptr<CCommand>(command);
    }
    // Deletes every command still held.
    void Clear() {
        while (!Empty()) Take(Front()).reset();
    }

private:
    using Chain = CCommandChain<ListLinks>;
    Chain m_chain;
};

}  // namespace ZkTorvane
