// The storage commands behind changes of the category tree and its views: the
// insert of a category with its views, the delete of a category or a view, and the
// single-column updates. Built from values on the interface thread (the category
// objects hand over ids, texts and bytes), run on the serial DB worker and
// submitted at once by the caller, which the executor then owns them for.
// Passwords travel as the category objects give them, are never logged, and
// are sealed by the worker before they reach the file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/KernelResults.h"
#include "storage/StorageCommand.h"

namespace ZkTorvane {

class CConfigurationStore;

// A position that names no category.
constexpr int32_t kNoCategoryId = -1;
// The packed sort property of a view without sort keys.
constexpr int64_t kNoSortProperty = -1;

// One view of a category (or an aggregate view, category id -1).
struct CategoryViewValues {
    int32_t viewId = 0;
    int32_t type = 0;
    int32_t categoryId = kNoCategoryId;
    int64_t packedSortProperty = kNoSortProperty;
};

// Ids of a moved category before and after the move.
struct CategoryMove {
    int32_t id = 0;
    int32_t oldPreceding = kNoCategoryId;
    int32_t oldFollowing = kNoCategoryId;
    int32_t newParent = kNoCategoryId;
    int32_t newPreceding = kNoCategoryId;
    int32_t newFollowing = kNoCategoryId;
};

struct CategoryNextId {
    int32_t id = 0;
    int32_t nextId = kNoCategoryId;
};

// A view's task order: its id and the task ids in list order.
struct CategoryViewOrder {
    int32_t viewId = 0;
    std::vector<uint64_t> taskIds;
};

class CCategoryCreateCommand final : public CStorageCommand {
public:
    // The new category is siblings[position] among its parent's children (ids in
    // order); kIndexOutOfRange, nothing appended, when there is none.
    // Appends its insert, "MaxCategoryId" through owner (when given), its views and
    // the preceding sibling's NextId. Interface thread.
    [[nodiscard]] HRESULT Build(int32_t parentId, std::span<const int32_t> siblings,
                                size_t position, std::span<const CategoryViewValues> views,
                                CConfigurationStore* owner);
    // The insert of one view and "MaxCategoryViewId" through owner. Interface thread.
    void BuildView(const CategoryViewValues& view, CConfigurationStore* owner);
};

class CCategoryDeleteCommand final : public CStorageCommand {
public:
    // Deletes siblings[position] with its views and links its neighbours;
    // kIndexOutOfRange, nothing appended, when there is none. Interface thread.
    [[nodiscard]] HRESULT DeleteCategory(std::span<const int32_t> siblings, size_t position);
    // The statements for a category with its neighbours (-1 for none). Interface thread.
    void Build(int32_t id, int32_t precedingId, int32_t followingId);
    // Deletes one view row. Interface thread.
    void DeleteView(int32_t viewId);
};

// The single-column update builders; each answers a new command holding its
// statements, ready to submit. Interface thread.
class CCategoryStorageCommand final : public CStorageCommand {
public:
    static std::unique_ptr<CCategoryStorageCommand> MoveCategory(
        std::span<const CategoryMove> moves);
    static std::unique_ptr<CCategoryStorageCommand> UpdateCategoryNextId(
        std::span<const CategoryNextId> items);
    static std::unique_ptr<CCategoryStorageCommand> UpdateCategoryName(int32_t id,
                                                                       std::u16string_view text);
    static std::unique_ptr<CCategoryStorageCommand> UpdateCategoryDescription(
        int32_t id, std::u16string_view text);
    static std::unique_ptr<CCategoryStorageCommand> UpdateCategoryDefaultPath(
        int32_t id, std::u16string_view text);
    static std::unique_ptr<CCategoryStorageCommand> UpdateCategoryIconPath(
        int32_t id, std::u16string_view text);
    static std::unique_ptr<CCategoryStorageCommand> UpdateCategoryUserName(
        int32_t id, std::u16string_view text);
    static std::unique_ptr<CCategoryStorageCommand> UpdateCategoryPassword(
        int32_t id, std::u16string_view text);
    static std::unique_ptr<CCategoryStorageCommand> UpdateCategoryIconIndex(int32_t id,
                                                                            int32_t index);
    // The bytes as given, without a terminator.
    static std::unique_ptr<CCategoryStorageCommand> UpdateCategoryPassword_v2(
        int32_t id, std::span<const uint8_t> bytes);
    static std::unique_ptr<CCategoryStorageCommand> UpdateCategoryAccountPassword(
        int32_t id, std::span<const uint8_t> bytes);
    // Per view: its OrderData (8 bytes per id, little-endian) and the empty sort
    // property.
    static std::unique_ptr<CCategoryStorageCommand> UpdateCategoryViewOrder(
        std::span<const CategoryViewOrder> views);
    static std::unique_ptr<CCategoryStorageCommand> UpdateCategoryViewSortProperty(
        int32_t viewId, int64_t packedSortProperty);
    // Per task: {task id, category id (-1 for none)}.
    static std::unique_ptr<CCategoryStorageCommand> UpdateTaskBaseCategoryId(
        std::span<const std::pair<uint64_t, int32_t>> tasks);

private:
    // One statement with ?2 = id and ?1 left to the caller.
    CStorageStatement* AddForId(StatementId statementId, int32_t id);
    // A new command of one statement for id, ?1 the text (sealed when secret)
    // or the bytes (always sealed: the blobs are passwords).
    static std::unique_ptr<CCategoryStorageCommand> TextUpdate(StatementId statementId, int32_t id,
                                                               std::u16string_view text,
                                                               bool secret = false);
    static std::unique_ptr<CCategoryStorageCommand> BlobUpdate(StatementId statementId, int32_t id,
                                                               std::span<const uint8_t> bytes);
};

// OrderData of a view: each id as 8 little-endian bytes.
std::vector<uint8_t> PackOrderData(std::span<const uint64_t> taskIds);
// The ids of an OrderData blob; a last group shorter than 8 bytes is taken as far
// as it goes.
std::vector<uint64_t> UnpackOrderData(const uint8_t* bytes, size_t count);

}  // namespace ZkTorvane
