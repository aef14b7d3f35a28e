/*
 * Keeps an ordered list as a treap: a node's in-order place is its list position, and a generated
 * priority decides which node sits above which. Edits cut the tree with Split, rejoin the pieces
 * with Merge and finish in SetRoot, while Pull repairs sizes and parent links on the way up. The
 * index map owns the nodes and the tree links are plain pointers to them. Lookups by position
 * descend by subtree size; a task's position is found by climbing parent links.
 */
#include "category/list/TaskEntrySequence.h"

#include <cassert>

namespace ZkTorvane {

CTaskEntrySequence::~CTaskEntrySequence() = default;

void CTaskEntrySequence::Pull(Node* node) {
    // The children's sizes must already be right, so callers work bottom up. The node's own parent
    // is left to the caller above, or to SetRoot.
    node->size = 1 + SizeOf(node->left) + SizeOf(node->right);
    if (node->left) node->left->parent = node;
    if (node->right) node->right->parent = node;
}

// All of first precedes all of second. The root with the higher priority stays on top and the
// other tree sinks into its facing side, so neither order is disturbed.
CTaskEntrySequence::Node* CTaskEntrySequence::Merge(Node* first, Node* second) {
    if (!first) return second;
    if (!second) return first;
    if (first->priority > second->priority) {
        first->right = Merge(first->right, second);
        Pull(first);
        return first;
    }
    second->left = Merge(first, second->left);
    Pull(second);
    return second;
}

void CTaskEntrySequence::Split(Node* tree, uint32_t count, Node** pFirst, Node** pRest) {
    if (!tree) {
        *pFirst = *pRest = nullptr;
        return;
    }
    const uint32_t leftSize = SizeOf(tree->left);
    if (leftSize < count) {
        // This node and its left subtree use up leftSize + 1 of the count: with count 5 and
        // leftSize 2, two more come from the right. The part that belongs here lands directly in
        // the child link.
        Split(tree->right, count - leftSize - 1, &tree->right, pRest);
        Pull(tree);
        *pFirst = tree;
    } else {
        Split(tree->left, count, pFirst, &tree->left);
        Pull(tree);
        *pRest = tree;
    }
}

// Climbing from a right child adds the parent and its left subtree, which all come earlier;
// climbing from a left child adds nothing.
uint32_t CTaskEntrySequence::PositionOf(const Node* node) {
    uint32_t position = SizeOf(node->left);
    for (; node->parent; node = node->parent)
        if (node == node->parent->right) position += SizeOf(node->parent->left) + 1;
    return position;
}

void CTaskEntrySequence::SetRoot(Node* root) {
    m_root = root;
    // A new root may still hold a parent from its former place, and PositionOf would climb past
    // the top.
    if (m_root) m_root->parent = nullptr;
}

uint32_t CTaskEntrySequence::NextPriority() {
    // xorshift32: the treap only needs priorities without a pattern.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    return m_random;
}

CategoryViewTaskEntry* CTaskEntrySequence::At(uint32_t position) const {
    Node* node = m_root;
    while (node) {
        const uint32_t leftSize = SizeOf(node->left);
        if (position < leftSize) {
            node = node->left;
        } else if (position == leftSize) {
            // Edits relink nodes without moving them, so this pointer holds until the entry is
            // erased or dropped.
            return &node->entry;
        } else {
            position -= leftSize + 1;
            node = node->right;
        }
    }
    return nullptr;
}

CategoryViewTaskEntry* CTaskEntrySequence::Find(CTaskBasic* task) const {
    const auto found = m_index.find(task);
    return found == m_index.end() ? nullptr : &found->second->entry;
}

int32_t CTaskEntrySequence::IndexOf(CTaskBasic* task) const {
    const auto found = m_index.find(task);
    return found == m_index.end() ? -1 : static_cast<int32_t>(PositionOf(found->second.get()));
}

void CTaskEntrySequence::InsertAt(uint32_t position, const CategoryViewTaskEntry& entry) {
    assert(position <= Size() && !Contains(entry.task));
    auto node = std::make_unique<Node>();
    node->entry = entry;
    node->priority = NextPriority();
    // Taken before the move below empties the unique_ptr.
    Node* raw = node.get();
    m_index.emplace(entry.task, std::move(node));
    Node* first = nullptr;
    Node* rest = nullptr;
    Split(m_root, position, &first, &rest);
    SetRoot(Merge(Merge(first, raw), rest));
}

CategoryViewTaskEntry CTaskEntrySequence::EraseAt(uint32_t position) {
    assert(position < Size());
    Node* first = nullptr;
    Node* rest = nullptr;
    Node* taken = nullptr;
    Split(m_root, position, &first, &rest);
    // The tree is passed by value, so rest can be both input and output.
    Split(rest, 1, &taken, &rest);
    SetRoot(Merge(first, rest));
    // Copied out first, because erasing the index entry destroys the node.
    const CategoryViewTaskEntry entry = taken->entry;
    m_index.erase(entry.task);
    return entry;
}

void CTaskEntrySequence::Visit(Node* node, uint32_t* pPosition,
                               const std::function<void(uint32_t, CategoryViewTaskEntry&)>& visit) {
    if (!node) return;
    Visit(node->left, pPosition, visit);
    visit((*pPosition)++, node->entry);
    Visit(node->right, pPosition, visit);
}

void CTaskEntrySequence::ForEach(
    const std::function<void(uint32_t, CategoryViewTaskEntry&)>& visit) const {
    uint32_t position = 0;
    Visit(m_root, &position, visit);
}

std::vector<CategoryViewTaskEntry> CTaskEntrySequence::ToVector() const {
    std::vector<CategoryViewTaskEntry> entries;
    entries.reserve(Size());
    ForEach([&](uint32_t, CategoryViewTaskEntry& entry) { entries.push_back(entry); });
    return entries;
}

void CTaskEntrySequence::PullAll(Node* node) {
    if (!node) return;
    PullAll(node->left);
    PullAll(node->right);
    Pull(node);
}

CTaskEntrySequence::Node* CTaskEntrySequence::Build(const std::vector<Node*>& nodes) {
    // The right spine on a stack: each node adopts the run of lower-priority
    // nodes it pops as its left subtree.
    std::vector<Node*> spine;
    for (Node* node : nodes) {
        node->left = node->right = nullptr;
        Node* popped = nullptr;
        while (!spine.empty() && spine.back()->priority < node->priority) {
            popped = spine.back();
            spine.pop_back();
        }
        // The last node popped heads the whole run. Priorities 5, 2, 8: 2 becomes the right child
        // of 5, then 8 pops both and adopts 5.
        node->left = popped;
        if (!spine.empty()) spine.back()->right = node;
        spine.push_back(node);
    }
    Node* root = spine.empty() ? nullptr : spine.front();
    // Sizes wait until here because right links keep changing during the loop.
    PullAll(root);
    return root;
}

void CTaskEntrySequence::Assign(const std::vector<CategoryViewTaskEntry>& order) {
    NodeIndex index;
    index.reserve(order.size());
    std::vector<Node*> nodes;
    nodes.reserve(order.size());
    for (const CategoryViewTaskEntry& entry : order) {
        auto found = m_index.find(entry.task);
        assert(found != m_index.end());
        Node* node = found->second.get();
        node->entry = entry;
        nodes.push_back(node);
        index.emplace(entry.task, std::move(found->second));
        // What remains in m_index after the loop is the dropped entries, destroyed by the
        // assignment below.
        m_index.erase(found);
    }
    m_index = std::move(index);
    SetRoot(Build(nodes));
}

}  // namespace ZkTorvane
