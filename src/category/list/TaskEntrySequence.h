// CTaskEntrySequence: the entries of a view's task list in view order, with an
// index from task to entry, so that reading, inserting and erasing at a position
// and finding a task's position each take O(log n) (a treap over positions:
// each node knows the size of its subtree and its parent), and no insertion or
// removal renumbers the other entries. Holds no reference on the tasks. Owned by
// its CCategoryViewTaskList; interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/RecordMemory.h"

namespace ZkTorvane {

class CTaskBasic;

struct CategoryViewTaskEntry {
    CTaskBasic* task = nullptr;
    uint32_t selectionStamp = 0;  // 0: not selected
    uint8_t countedMarks = 0;     // what the list's kept counts hold of the task
};

class CTaskEntrySequence final {
public:
    CTaskEntrySequence() = default;
    CTaskEntrySequence(const CTaskEntrySequence&) = delete;
    CTaskEntrySequence& operator=(const CTaskEntrySequence&) = delete;
    ~CTaskEntrySequence();

    uint32_t Size() const { return m_root ? m_root->size : 0; }
    bool Contains(CTaskBasic* task) const { return m_index.count(task) != 0; }

    // The entry at position, null at or beyond the size.
    CategoryViewTaskEntry* At(uint32_t position) const;
    // The entry of task, null when it is not listed.
    CategoryViewTaskEntry* Find(CTaskBasic* task) const;
    // The position of task, -1 when it is not listed.
    int32_t IndexOf(CTaskBasic* task) const;

    // Inserts entry before position (REQUIRES: position <= Size(), the task not
    // listed).
    void InsertAt(uint32_t position, const CategoryViewTaskEntry& entry);
    // Erases the entry at position and answers it (REQUIRES: position < Size()).
    CategoryViewTaskEntry EraseAt(uint32_t position);

    // Every entry in order, with its position.
    void ForEach(const std::function<void(uint32_t, CategoryViewTaskEntry&)>& visit) const;
    std::vector<CategoryViewTaskEntry> ToVector() const;
    // Replaces the order by order, a permutation of a subset of the listed tasks;
    // the entries of tasks not in it are dropped. The stamps come from order.
    void Assign(const std::vector<CategoryViewTaskEntry>& order);

private:
    // Nodes and their index entries live as long as the task is listed: in
    // record memory.
    struct Node : CRecordMemoryObject {
        CategoryViewTaskEntry entry;
        uint32_t priority = 0;
        uint32_t size = 1;
        Node* left = nullptr;
        Node* right = nullptr;
        Node* parent = nullptr;
    };

    static uint32_t SizeOf(const Node* node) { return node ? node->size : 0; }
    // Recomputes node's size and points its children back at it.
    static void Pull(Node* node);
    static Node* Merge(Node* first, Node* second);
    // Splits tree into its first count entries and the rest.
    static void Split(Node* tree, uint32_t count, Node** pFirst, Node** pRest);
    static uint32_t PositionOf(const Node* node);
    static void Visit(Node* node, uint32_t* pPosition,
                      const std::function<void(uint32_t, CategoryViewTaskEntry&)>& visit);
    // Links nodes, in order and with their priorities, into one treap in O(n).
    Node* Build(const std::vector<Node*>& nodes);
    static void PullAll(Node* node);
    void SetRoot(Node* root);
    uint32_t NextPriority();

    using NodeIndex =
        std::unordered_map<CTaskBasic*, std::unique_ptr<Node>, std::hash<CTaskBasic*>,
                           std::equal_to<CTaskBasic*>,
                           CRecordAllocator<std::pair<CTaskBasic* const, std::unique_ptr<Node>>>>;

    Node* m_root = nullptr;
    NodeIndex m_index;
    uint32_t m_random = 0x9E3779B9u;
};

}  // namespace ZkTorvane
