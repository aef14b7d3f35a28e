#include "category/filter/TaskFilterAnd.h"

namespace ZkTorvane {

void CTaskFilterAnd::AddCondition(std::unique_ptr<CTaskFilter> condition) {
    if (condition) m_conditions.push_back(std::move(condition));
}

bool CTaskFilterAnd::Match(const CTaskBasic& task) const {
    for (const auto& condition : m_conditions)
        if (!condition->Match(task)) return false;
    return true;
}

void CTaskFilterAnd::AppendSql(CTaskFilterSql* pOut) const {
    bool appended = false;
    for (const auto& condition : m_conditions) {
        // Rendered apart to tell an empty condition, with the values so far so
        // that its parameter numbers follow theirs.
        CTaskFilterSql part;
        part.textValues = std::move(pOut->textValues);
        condition->AppendSql(&part);
        pOut->textValues = std::move(part.textValues);
        if (part.sql.GetText().empty()) continue;
        if (appended) pOut->sql.Append(u" AND ");
        pOut->sql.Append(u"(").Append(part.sql).Append(u")");
        appended = true;
    }
    if (pOut->sql.GetText().empty()) pOut->sql.Append(u"1");
}

}  // namespace ZkTorvane
