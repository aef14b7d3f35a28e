/*
 * Joins the group and sort columns into one list, splices it and the filter's condition into the
 * statement, and binds the condition's text values. A null result covers both an empty column list
 * and a refused splice.
 */
#include "category/filter/ViewOrderQuery.h"

#include "category/filter/TaskPropertyColumns.h"

namespace ZkTorvane {

std::unique_ptr<CStorageStatement> BuildViewOrderQuery(const CTaskFilter& filter,
                                                       const CTaskSortProperty& property,
                                                       std::span<const uint32_t> groupIds) {
    CSqlFragment columns;
    BuildColumnList(groupIds, &columns);
    CSqlFragment sortColumns;
    property.ColumnList(&sortColumns);
    // The comma goes in only between two filled lists; otherwise the select list would begin or
    // end with one.
    if (!columns.GetText().empty() && !sortColumns.GetText().empty()) columns.Append(u",");
    columns.Append(sortColumns);
    if (columns.GetText().empty()) return nullptr;

    CTaskFilterSql where;
    filter.AppendSql(&where);
    auto statement = std::make_unique<CStorageStatement>(StatementId::kSelectTaskColumns);
    if (!statement->SetTextParam(1, columns)) return nullptr;
    // Without a condition every task passes: an unset splice point would fail it.
    const bool spliced = where.sql.GetText().empty() ? statement->SetTextParam(2, CSqlLiteral(u"1"))
                                                     : statement->SetTextParam(2, where.sql);
    if (!spliced) return nullptr;
    // Value i is bound at kFilterFirstParam - 1 + i, so textValues must follow the order of the
    // placeholders in where.sql.
    for (size_t i = 0; i < where.textValues.size(); ++i)
        statement->SetTextValueFromString(kFilterFirstParam - 1 + i, where.textValues[i]);
    return statement;
}

}  // namespace ZkTorvane
