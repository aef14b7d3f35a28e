// Category rows from the file: any set of (id, parent, next) links, self-parents,
// cycles and dangling ids among them, orders in bounded time, places each kept row
// once and every parent before its children.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "storage/category/CategoryTreeOrder.h"

using namespace ZkTorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three bytes a row, ids from a small range so that links hit other rows.
    std::vector<CategoryLink> rows;
    for (size_t at = 0; at + 3 <= size; at += 3) {
        auto id = [](uint8_t b) { return b >= 250 ? -1 : int32_t(b % 32); };
        rows.push_back({id(data[at]), id(data[at + 1]), id(data[at + 2])});
    }
    const std::vector<OrderedCategory> order = OrderCategoryRows(rows);
    std::unordered_map<int32_t, size_t> createdAt;
    for (size_t i = 0; i < order.size(); ++i) {
        const OrderedCategory& c = order[i];
        if (c.row >= rows.size() || rows[c.row].id == -1) std::abort();
        if (!createdAt.emplace(rows[c.row].id, i).second) std::abort();
        if (c.parentId != -1 && createdAt.count(c.parentId) == 0) std::abort();
    }
    return 0;
}
