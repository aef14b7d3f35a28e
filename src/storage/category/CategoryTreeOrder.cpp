#include "storage/category/CategoryTreeOrder.h"

#include <algorithm>
#include <unordered_map>

namespace ZkTorvane {

namespace {

constexpr size_t kNone = SIZE_MAX;

// Parent indices with every self-parent, dangling id and cycle cut to the root.
std::vector<size_t> EffectiveParents(std::span<const CategoryLink> rows,
                                     const std::vector<size_t>& kept,
                                     const std::unordered_map<int32_t, size_t>& byId) {
    std::vector<size_t> parent(rows.size(), kNone);
    for (size_t i : kept) {
        auto it = byId.find(rows[i].parentId);
        if (it != byId.end() && it->second != i) parent[i] = it->second;
    }
    // 0 unseen, 1 on the current walk, 2 known to reach the root.
    std::vector<uint8_t> state(rows.size(), 0);
    std::vector<size_t> walk;
    for (size_t start : kept) {
        walk.clear();
        size_t at = start;
        while (at != kNone && state[at] == 0) {
            state[at] = 1;
            walk.push_back(at);
            if (parent[at] != kNone && state[parent[at]] == 1) parent[at] = kNone;
            at = parent[at];
        }
        for (size_t i : walk) state[i] = 2;
    }
    return parent;
}

}  // namespace

std::vector<OrderedCategory> OrderCategoryRows(std::span<const CategoryLink> rows) {
    std::unordered_map<int32_t, size_t> byId;
    std::vector<size_t> kept;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == -1 || !byId.emplace(rows[i].id, i).second) continue;
        kept.push_back(i);
    }
    const std::vector<size_t> parent = EffectiveParents(rows, kept, byId);

    // Children of each row (slot rows.size() is the root), in id order.
    std::sort(kept.begin(), kept.end(),
              [&](size_t a, size_t b) { return rows[a].id < rows[b].id; });
    const size_t root = rows.size();
    std::vector<std::vector<size_t>> children(rows.size() + 1);
    for (size_t i : kept) children[parent[i] == kNone ? root : parent[i]].push_back(i);

    // The sibling each row's NextId names within its own group, claimed once.
    std::vector<size_t> next(rows.size(), kNone);
    std::vector<bool> claimed(rows.size(), false);
    for (size_t i : kept) {
        auto it = byId.find(rows[i].nextId);
        if (it == byId.end() || it->second == i || parent[it->second] != parent[i] ||
            claimed[it->second])
            continue;
        next[i] = it->second;
        claimed[it->second] = true;
    }

    std::vector<OrderedCategory> order;
    order.reserve(kept.size());
    std::vector<bool> placed(rows.size(), false);
    std::vector<size_t> display;
    std::vector<size_t> groups = {root};
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::vector<size_t>& siblings = children[groups[g]];
        display.clear();
        auto walkChain = [&](size_t at) {
            for (; at != kNone && !placed[at]; at = next[at]) {
                placed[at] = true;
                display.push_back(at);
            }
        };
        for (size_t i : siblings) {
            if (!claimed[i]) walkChain(i);
        }
        // What is left sits on NextId cycles: each cycle from its smallest id.
        for (size_t i : siblings) walkChain(i);
        const int32_t parentId = groups[g] == root ? -1 : rows[groups[g]].id;
        for (auto it = display.rbegin(); it != display.rend(); ++it) {
            order.push_back({*it, parentId});
            groups.push_back(*it);
        }
    }
    return order;
}

}  // namespace ZkTorvane
