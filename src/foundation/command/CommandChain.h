// An intrusive doubly linked chain of commands through one pair of links of their
// queue slots, so linking and unlinking allocate nothing and cost O(1). A chain
// does not own its commands (CCommandList does). Used under its owner's lock.
#pragma once

#include <cstddef>

#include "foundation/command/Command.h"

namespace ZkTorvane {

// Which pair of a slot's links a chain runs through.
struct ListLinks {
    static CommandLink& Of(CommandQueueSlot& slot) { return slot.list; }
};
struct AbsorberLinks {
    static CommandLink& Of(CommandQueueSlot& slot) { return slot.absorbers; }
};
struct BarrierLinks {
    static CommandLink& Of(CommandQueueSlot& slot) { return slot.barriers; }
};

template <class Link>
class CCommandChain final {
public:
    CCommandChain() = default;
    CCommandChain(const CCommandChain&) = delete;
    CCommandChain& operator=(const CCommandChain&) = delete;

    bool Empty() const { return m_head == nullptr; }
    size_t Size() const { return m_size; }
    CCommand* Front() const { return m_head; }
    CCommand* Back() const { return m_tail; }
    static CCommand* Next(CCommand* command) { return Links(command).next; }
    static CCommand* Prev(CCommand* command) { return Links(command).prev; }

    // Queue order: smaller priority first, equal priorities in submission order.
    static bool Precedes(CCommand* a, CCommand* b) {
        const CommandQueueSlot& x = a->m_queueSlot;
        const CommandQueueSlot& y = b->m_queueSlot;
        return x.priority < y.priority || (x.priority == y.priority && x.sequence < y.sequence);
    }

    // Links the newest command of its priority after every command it does not
    // precede, looking from the back: O(1) for an equal or the highest priority.
    void InsertInOrder(CCommand* command) {
        CCommand* after = m_tail;
        while (after && Precedes(command, after)) after = Prev(after);
        InsertAfter(after, command);
    }
    // Drops the first count commands, up to `last`, from the chain, leaving their
    // links as they were (nobody follows them any more); O(1).
    void ReleaseFront(CCommand* last, size_t count) {
        CCommand* const rest = Links(last).next;
        m_head = rest;
        (rest ? Links(rest).prev : m_tail) = nullptr;
        m_size -= count;
    }
    void Remove(CCommand* command) {
        CommandLink& links = Links(command);
        (links.prev ? Links(links.prev).next : m_head) = links.next;
        (links.next ? Links(links.next).prev : m_tail) = links.prev;
        links = {};
        --m_size;
    }

private:
    static CommandLink& Links(CCommand* command) { return Link::Of(command->m_queueSlot); }

    // Links the command after `after`, at the front when `after` is null.
    void InsertAfter(CCommand* after, CCommand* command) {
        CommandLink& links = Links(command);
        links.prev = after;
        links.next = after ? Links(after).next : m_head;
        (links.next ? Links(links.next).prev : m_tail) = command;
        (after ? Links(after).next : m_head) = command;
        ++m_size;
    }

    CCommand* m_head = nullptr;
    CCommand* m_tail = nullptr;
    size_t m_size = 0;
};

}  // namespace ZkTorvane
