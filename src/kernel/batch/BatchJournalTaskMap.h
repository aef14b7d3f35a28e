// CBatchJournalTaskMap: the tasks a batch operation journal recorded for the
// views (or categories) of one kind, one entry per object holding a reference
// to it, keyed by the object's full pointer: its identity, and the order the
// flush fires them in. Records come in runs for one object (a view taking task
// after task), so the last look-up's entry is kept at hand. Owned by the
// journal's records; interface thread (the journal's).
#pragma once

#include <map>
#include <vector>

#include "platform/com/Com.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

class CBatchJournalTaskMap final {
public:
    struct Entry {
        os::ComPtr<os::IUnknown> object;
        // In record order.
        std::vector<ITaskBasic*> tasks;
        // References to recorded tasks, the journal's: kept with the entries,
        // where each one's share is small and goes with it.
        std::vector<os::ComPtr<ITaskBasic>> held;
    };

    CBatchJournalTaskMap() = default;
    // A moved-from map is empty.
    CBatchJournalTaskMap(CBatchJournalTaskMap&& other) noexcept;
    CBatchJournalTaskMap& operator=(CBatchJournalTaskMap&& other) noexcept;

    // object's entry, made holding object and no task on its first use.
    // REQUIRES: object not null. Inline: every record looks its object up.
    Entry& EntryOf(os::IUnknown* object) {
        if (m_last && m_lastObject == object) return *m_last;
        Entry& entry = m_entries[object];
        if (!entry.object) entry.object = os::ComPtr<os::IUnknown>(object);
        m_last = &entry;
        m_lastObject = object;
        return entry;
    }
    // Calls visit(entry) for each entry in key order. Not const: a fire hands
    // its listeners the entry's array itself.
    template <class Visit>
    void ForEachInKeyOrder(Visit visit) {
        for (auto& [key, entry] : m_entries) visit(entry);
    }

private:
    std::map<os::IUnknown*, Entry> m_entries;
    // The last look-up's entry (a map node stays put until it is erased, and
    // the entry's reference keeps its object, so no other takes its address).
    Entry* m_last = nullptr;
    os::IUnknown* m_lastObject = nullptr;
};

}  // namespace ZkTorvane
