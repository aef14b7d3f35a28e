/*
 * Drives the list through a wrapper that names entries by letters, so that an outcome reads as a
 * string. The first test runs a table of changes made from inside a walk and compares the letters
 * visited and the letters left. The second follows one position from its removal to its reuse.
 */
#include "kernel/KeeperList.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace ZkTorvane {
namespace {

// A list of entries named by letters. The list never reads what its pointers
// point to, so each name stands for a basic by the address of its letter.
class NamedList {
public:
    // REQUIRES: name in 'A' to 'Z', as it indexes the 26 letters; Name turns the address back by
    // subtraction.
    CTaskBasic* Basic(char name) { return reinterpret_cast<CTaskBasic*>(&m_names[name - 'A']); }
    char Name(CTaskBasic* basic) const {
        return static_cast<char>('A' + (reinterpret_cast<const char*>(basic) - m_names));
    }
    void Push(char name) { m_positions[name] = list.PushFront(Basic(name)); }
    void Remove(char name) {
        list.Remove(m_positions.at(name));
        m_positions.erase(name);
    }
    uint32_t PositionOf(char name) const { return m_positions.at(name); }
    std::string Names() const {
        std::string names;
        list.ForEach([&](CTaskBasic* basic) { names += Name(basic); });
        return names;
    }
    // Walks the list, noting each visit, and lets onVisit change it.
    std::string Walk(const std::function<void(char)>& onVisit) {
        std::string visited;
        list.Walk([&](CTaskBasic* basic) {
            visited += Name(basic);
            onVisit(Name(basic));
        });
        return visited;
    }

    CKeeperList list;

private:
    char m_names[26] = {};
    std::map<char, uint32_t> m_positions;
};

TEST(KeeperListTest, AWalkTakesTheChangesItsVisitsMake) {
    struct Case {
        const char* name;
        std::function<void(NamedList&, char)> onVisit;
        std::string visited;
        std::string left;
    };
    const Case cases[] = {
        {"no change", [](NamedList&, char) {}, "ABCD", "ABCD"},
        {"each removes itself", [](NamedList& l, char n) { l.Remove(n); }, "ABCD", ""},
        {"the next goes",
         [](NamedList& l, char n) {
             if (n == 'A') l.Remove('B');
         },
         "ACD", "ACD"},
        {"itself, then the next that follows it",
         [](NamedList& l, char n) {
             if (n != 'B') return;
             // B still links to C after it leaves, and C to D, so the walk steps from B over C's
             // null entry to D.
             l.Remove('B');
             l.Remove('C');
             l.Remove('A');
         },
         "ABD", "D"},
        {"a new one in front is not reached",
         [](NamedList& l, char n) {
             if (n == 'B') l.Push('E');
         },
         "ABCD", "EABCD"},
        {"one that leaves and comes back in front is not reached again",
         [](NamedList& l, char n) {
             if (n != 'A') return;
             l.Remove('A');
             l.Remove('C');
             // C comes back in a new slot in front of B, while the walk goes on from A's old link
             // to B and then D.
             l.Push('C');
         },
         "ABD", "CBD"},
        {"cleared",
         [](NamedList& l, char n) {
             // This bypasses m_positions, so the letters' positions are stale afterwards and must
             // not be passed to Remove.
             if (n == 'B') l.list.Clear();
         },
         "AB", ""},
        {"a nested walk",
         [](NamedList& l, char n) {
             if (n != 'A') return;
             // The end of this inner walk leaves the outer one counted, so C's slot is not freed
             // until that ends too.
             const std::string inner = l.Walk([&](char m) {
                 if (m == 'B') l.Remove('C');
             });
             EXPECT_EQ(inner, "ABD");
         },
         "ABD", "ABD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamedList l;
        // PushFront reverses the order: D gets position 1 and A position 4, and the list reads
        // ABCD.
        for (char n : {'D', 'C', 'B', 'A'}) l.Push(n);
        EXPECT_EQ(l.Walk([&](char n) { c.onVisit(l, n); }), c.visited);
        EXPECT_EQ(l.Names(), c.left);
        EXPECT_EQ(l.list.GetCount(), c.left.size());
    }
}

// A removed slot waits for the walk to end before it is reused: the walk may
// still stand on it.
TEST(KeeperListTest, ASlotRemovedDuringAWalkIsReusedOnlyAfterIt) {
    NamedList l;
    l.Push('B');
    l.Push('A');
    const uint32_t a = l.PositionOf('A');
    (void)l.Walk([&](char n) {
        if (n != 'A') return;
        l.Remove('A');
        l.Push('C');
        // A's position 2 is only queued here, so C gets a new slot, 3.
        EXPECT_NE(l.PositionOf('C'), a);
    });
    l.Push('D');
    // The walk's end put position 2 on the free chain, where this push finds it.
    EXPECT_EQ(l.PositionOf('D'), a);
    EXPECT_EQ(l.Names(), "DCB");
    EXPECT_EQ(l.list.At(l.list.Back()), l.Basic('B'));
}

}  // namespace
}  // namespace ZkTorvane
