/*
 * Turns changes to the category tree into lists of bound statements; nothing is executed here.
 * Siblings form a singly linked list: each row stores its parent and the id of the sibling after
 * it, -1 for the last, so an insert, delete or move may also rewrite the row in front. The create
 * and delete builders work out the neighbours from ordered sibling ids, while the static builders
 * return a fresh command to submit. Parameter indexes count from 0, so index 0 is ?1.
 */
#include "storage/category/CategoryStorageCommand.h"

#include "storage/ConfigurationStore.h"

namespace ZkTorvane {

namespace {

std::unique_ptr<CStorageStatement> Statement(StatementId id) {
    return std::make_unique<CStorageStatement>(id);
}

// Past the end the answer is -1, which ends the chain: with {1, 2, 3}, position 2 gives 3 and
// position 3 gives -1.
int32_t SiblingAt(std::span<const int32_t> siblings, size_t position) {
    return position < siblings.size() ? siblings[position] : kNoCategoryId;
}

void AddCounter(CStorageCommand* command, CConfigurationStore* owner, std::u16string_view key,
                int64_t value) {
    // The counter is optional: without an owner, or without a statement from it, the command goes
    // on without one.
    if (!owner) return;
    if (auto statement = owner->BuildSetStatement(key, value, u""))
        command->AddStatement(std::move(statement));
}

}  // namespace

// siblings is the list as it stands after the insert, new id included. For {1, 2, 3} at position
// 1, row 2 is inserted with NextId 3, then row 1 is relinked to 2; row 3 stays as it is because
// links only point forward.
HRESULT CCategoryCreateCommand::Build(int32_t parentId, std::span<const int32_t> siblings,
                                      size_t position, std::span<const CategoryViewValues> views,
                                      CConfigurationStore* owner) {
    if (position >= siblings.size()) return kIndexOutOfRange;
    const int32_t id = siblings[position];
    auto insert = Statement(StatementId::kInsertCategory);
    insert->SetInt32Param(0, id);
    insert->SetInt32Param(1, parentId);
    insert->SetInt32Param(2, SiblingAt(siblings, position + 1));
    AddStatement(std::move(insert));
    AddCounter(this, owner, u"MaxCategoryId", id);
    for (const CategoryViewValues& view : views) BuildView(view, owner);
    // A first child has no row in front to relink; the load recognises a head as the sibling that
    // no other one names as next.
    if (position > 0) {
        auto link = Statement(StatementId::kUpdateCategoryNextId);
        link->SetInt32Param(0, id);
        link->SetInt32Param(1, siblings[position - 1]);
        AddStatement(std::move(link));
    }
    return S_OK;
}

void CCategoryCreateCommand::BuildView(const CategoryViewValues& view, CConfigurationStore* owner) {
    auto insert = Statement(StatementId::kInsertCategoryView);
    insert->SetInt32Param(0, view.viewId);
    insert->SetInt32Param(1, view.type);
    insert->SetInt32Param(2, view.categoryId);
    insert->SetInt64Param(3, view.packedSortProperty);
    AddStatement(std::move(insert));
    AddCounter(this, owner, u"MaxCategoryViewId", view.viewId);
}

// Unlike the create, this takes the list before the change, still holding the category: {1, 2, 3}
// at position 1 becomes Build(2, 1, 3).
HRESULT CCategoryDeleteCommand::DeleteCategory(std::span<const int32_t> siblings, size_t position) {
    if (position >= siblings.size()) return kIndexOutOfRange;
    Build(siblings[position], position > 0 ? siblings[position - 1] : kNoCategoryId,
          SiblingAt(siblings, position + 1));
    return S_OK;
}

void CCategoryDeleteCommand::Build(int32_t id, int32_t precedingId, int32_t followingId) {
    // Only the row in front links to the removed one. It takes over followingId, where -1 makes it
    // the last sibling.
    if (precedingId != kNoCategoryId) {
        auto link = Statement(StatementId::kUpdateCategoryNextId);
        link->SetInt32Param(0, followingId);
        link->SetInt32Param(1, precedingId);
        AddStatement(std::move(link));
    }
    // The views go before their category, so no step in between leaves view rows naming a removed
    // category.
    for (StatementId statementId :
         {StatementId::kDeleteCategoryViewsOfCategory, StatementId::kDeleteCategory}) {
        auto remove = Statement(statementId);
        remove->SetInt32Param(0, id);
        AddStatement(std::move(remove));
    }
}

void CCategoryDeleteCommand::DeleteView(int32_t viewId) {
    auto remove = Statement(StatementId::kDeleteCategoryView);
    remove->SetInt32Param(0, viewId);
    AddStatement(std::move(remove));
}

CStorageStatement* CCategoryStorageCommand::AddForId(StatementId statementId, int32_t id) {
    auto statement = Statement(statementId);
    statement->SetInt32Param(1, id);
    // Taken before the move, which empties the unique_ptr; the command owns the statement from
    // then on, so the pointer must not outlive it.
    CStorageStatement* raw = statement.get();
    AddStatement(std::move(statement));
    return raw;
}

// Moving 3 from behind 2 to below 2, after 4, sets row 2's NextId to -1, row 4's to 3, then row
// 3's parent to 2 and NextId to -1. With several moves, each one's neighbours must describe the
// tree as the earlier moves leave it.
std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::MoveCategory(
    std::span<const CategoryMove> moves) {
    auto command = std::make_unique<CCategoryStorageCommand>();
    for (const CategoryMove& move : moves) {
        // This must come before the newPreceding update: if both name the same row, the later
        // write wins and that row ends up pointing at the moved category, not past it.
        if (move.oldPreceding != kNoCategoryId)
            command->AddForId(StatementId::kUpdateCategoryNextId, move.oldPreceding)
                ->SetInt32Param(0, move.oldFollowing);
        if (move.newPreceding != kNoCategoryId)
            command->AddForId(StatementId::kUpdateCategoryNextId, move.newPreceding)
                ->SetInt32Param(0, move.id);
        auto place = Statement(StatementId::kUpdateCategoryParentIdAndNextId);
        place->SetInt32Param(0, move.newParent);
        place->SetInt32Param(1, move.newFollowing);
        place->SetInt32Param(2, move.id);
        command->AddStatement(std::move(place));
    }
    return command;
}

std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::UpdateCategoryNextId(
    std::span<const CategoryNextId> items) {
    auto command = std::make_unique<CCategoryStorageCommand>();
    for (const CategoryNextId& item : items)
        command->AddForId(StatementId::kUpdateCategoryNextId, item.id)
            ->SetInt32Param(0, item.nextId);
    return command;
}

std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::TextUpdate(
    StatementId statementId, int32_t id, std::u16string_view text, bool secret) {
    auto command = std::make_unique<CCategoryStorageCommand>();
    CStorageStatement* statement = command->AddForId(statementId, id);
    // Copies the text out of the view, as the command runs later, when the caller's buffer may be
    // gone.
    statement->SetTextValueFromString(0, std::u16string(text));
    if (secret) statement->MarkSecret(0);
    return command;
}

std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::BlobUpdate(
    StatementId statementId, int32_t id, std::span<const uint8_t> bytes) {
    auto command = std::make_unique<CCategoryStorageCommand>();
    CStorageStatement* statement = command->AddForId(statementId, id);
    // Copied by length, so zero bytes inside the value are kept.
    statement->SetBlobValueFromVector(0, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // Every blob a category stores is a password.
    statement->MarkSecret(0);
    return command;
}

std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::UpdateCategoryName(
    int32_t id, std::u16string_view text) {
    return TextUpdate(StatementId::kUpdateCategoryName, id, text);
}
std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::UpdateCategoryDescription(
    int32_t id, std::u16string_view text) {
    return TextUpdate(StatementId::kUpdateCategoryDescription, id, text);
}
std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::UpdateCategoryDefaultPath(
    int32_t id, std::u16string_view text) {
    return TextUpdate(StatementId::kUpdateCategoryDefaultPath, id, text);
}
std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::UpdateCategoryIconPath(
    int32_t id, std::u16string_view text) {
    return TextUpdate(StatementId::kUpdateCategoryIconPath, id, text);
}
std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::UpdateCategoryUserName(
    int32_t id, std::u16string_view text) {
    return TextUpdate(StatementId::kUpdateCategoryUserName, id, text);
}
std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::UpdateCategoryPassword(
    int32_t id, std::u16string_view text) {
    // The trailing true marks the text as secret; the other text updates leave it at false.
    return TextUpdate(StatementId::kUpdateCategoryPassword, id, text, true);
}

std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::UpdateCategoryIconIndex(
    int32_t id, int32_t index) {
    auto command = std::make_unique<CCategoryStorageCommand>();
    command->AddForId(StatementId::kUpdateCategoryIconIndex, id)->SetInt32Param(0, index);
    return command;
}

std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::UpdateCategoryPassword_v2(
    int32_t id, std::span<const uint8_t> bytes) {
    return BlobUpdate(StatementId::kUpdateCategoryPasswordV2, id, bytes);
}
std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::UpdateCategoryAccountPassword(
    int32_t id, std::span<const uint8_t> bytes) {
    return BlobUpdate(StatementId::kUpdateCategoryAccountPassword, id, bytes);
}

// Writes two statements per view: the packed order, then the sort property reset to -1, so that
// old sort keys do not stay stored beside the new order.
std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::UpdateCategoryViewOrder(
    std::span<const CategoryViewOrder> views) {
    auto command = std::make_unique<CCategoryStorageCommand>();
    for (const CategoryViewOrder& view : views) {
        command->AddForId(StatementId::kUpdateCategoryViewOrderData, view.viewId)
            ->SetBlobValueFromVector(0, PackOrderData(view.taskIds));
        command->AddForId(StatementId::kUpdateCategoryViewSortProperty, view.viewId)
            ->SetInt64Param(0, kNoSortProperty);
    }
    return command;
}

std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::UpdateCategoryViewSortProperty(
    int32_t viewId, int64_t packedSortProperty) {
    auto command = std::make_unique<CCategoryStorageCommand>();
    command->AddForId(StatementId::kUpdateCategoryViewSortProperty, viewId)
        ->SetInt64Param(0, packedSortProperty);
    return command;
}

std::unique_ptr<CCategoryStorageCommand> CCategoryStorageCommand::UpdateTaskBaseCategoryId(
    std::span<const std::pair<uint64_t, int32_t>> tasks) {
    auto command = std::make_unique<CCategoryStorageCommand>();
    for (const auto& [taskId, categoryId] : tasks) {
        auto statement = Statement(StatementId::kUpdateTaskBaseCategoryId);
        statement->SetInt32Param(0, categoryId);
        // The cast keeps all 64 bits: an id of 2^63 or more is bound as a negative number, and
        // casting back restores it.
        statement->SetInt64Param(1, static_cast<int64_t>(taskId));
        command->AddStatement(std::move(statement));
    }
    return command;
}

std::vector<uint8_t> PackOrderData(std::span<const uint64_t> taskIds) {
    std::vector<uint8_t> bytes;
    bytes.reserve(taskIds.size() * 8);
    for (uint64_t id : taskIds) {
        // Shifting fixes the byte order whatever the machine: 0x0102030405060708 becomes 08 07 06
        // 05 04 03 02 01.
        for (int shift = 0; shift < 64; shift += 8) bytes.push_back(uint8_t(id >> shift));
    }
    return bytes;
}

// Ten bytes give two ids: the first from bytes 0 to 7, the second from bytes 8 and 9 with its
// upper six bytes zero. With count 0 nothing is read, so bytes may then be null.
std::vector<uint64_t> UnpackOrderData(const uint8_t* bytes, size_t count) {
    std::vector<uint64_t> ids;
    for (size_t at = 0; at < count; at += 8) {
        uint64_t id = 0;
        // The widening must come before the shift: a uint8_t promotes to int, where shifting by 32
        // or more is undefined.
        for (size_t i = 0; i < 8 && at + i < count; ++i) id |= uint64_t(bytes[at + i]) << (8 * i);
        ids.push_back(id);
    }
    return ids;
}

}  // namespace ZkTorvane
