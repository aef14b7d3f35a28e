// The order in which the category load creates the stored categories: every
// parent before its children, and each parent's children so that creating each at
// the front of the list leaves them in their NextId chain order. The rows come
// from the file and may be corrupt (self-parents, parent or NextId cycles, dangling
// ids, duplicates); the order is built in linear time and always ends. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ZkTorvane {

struct CategoryLink {
    int32_t id = -1;
    int32_t parentId = -1;
    int32_t nextId = -1;
};

struct OrderedCategory {
    size_t row;        // index into the rows given
    int32_t parentId;  // -1: the root category
};

// The rows to create, in creation order (each at position 0 of its parent). Rows
// with id -1 and later rows repeating an id are left out. A parent id that names
// no row, the row itself or closes a parent cycle becomes -1. Within one parent,
// chains run from their heads (in id order), then the siblings no chain reached,
// in id order.
std::vector<OrderedCategory> OrderCategoryRows(std::span<const CategoryLink> rows);

}  // namespace ZkTorvane
