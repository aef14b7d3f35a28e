// CTaskFilterAnd: the conditions of a category view's filter, all of which a
// task must pass, in order. Owns its conditions; owned by its view (or by the
// caller that builds a query from it). Interface thread.
#pragma once

#include <memory>
#include <vector>

#include "category/filter/TaskFilter.h"

namespace ZkTorvane {

class CTaskFilterAnd final : public CTaskFilter {
public:
    CTaskFilterAnd() = default;

    // Appends condition; a null one is not appended. Interface thread.
    void AddCondition(std::unique_ptr<CTaskFilter> condition);
    size_t GetConditionCount() const { return m_conditions.size(); }

    // True when every condition matches, checked in order up to the first that
    // does not; an empty composite matches every task. Interface thread.
    bool Match(const CTaskBasic& task) const override;
    // Each condition's SQL that is not empty, in parentheses, joined by " AND ",
    // its values numbered on from those already in pOut; "1" when nothing was
    // appended and pOut->sql is still empty. Interface thread.
    void AppendSql(CTaskFilterSql* pOut) const override;

private:
    std::vector<std::unique_ptr<CTaskFilter>> m_conditions;
};

}  // namespace ZkTorvane
