// CTaskFilter: one condition that decides whether a task belongs to a category
// view, in two forms that must agree: a predicate over the task in memory and
// the SQL condition over the TaskBase table that the view's queries splice in.
// Owned by the CTaskFilterAnd that holds it; interface thread.
//
// In SQL a task without category has CategoryId -1, and RemovingToRecycleTime
// is 0 outside the recycle bin, -1 for a background task (which no view lists)
// and a removal stamp inside it.
#pragma once

#include <cstdint>
#include <string>

#include "storage/task/TaskSearchRequest.h"

namespace ZkTorvane {

class CTaskBasic;

class CTaskFilter {
public:
    CTaskFilter() = default;
    CTaskFilter(const CTaskFilter&) = delete;
    CTaskFilter& operator=(const CTaskFilter&) = delete;
    virtual ~CTaskFilter() = default;

    // True when the task passes the condition. Interface thread.
    virtual bool Match(const CTaskBasic& task) const = 0;
    // Appends the condition's SQL to pOut->sql; an outside value (a user name)
    // is pushed on pOut->textValues and named by its parameter number
    // (kFilterFirstParam + its index), never written into the text. A condition
    // that lets every task pass appends nothing. Interface thread.
    virtual void AppendSql(CTaskFilterSql* pOut) const = 0;
};

// The task has no category, or one whose user name is empty. A task whose
// CategoryId names no row has no category in memory, so the SQL keeps every
// task outside the categories that have a user name, not only those inside the
// categories without one.
class CTaskFilterNoUserCategory final : public CTaskFilter {
public:
    bool Match(const CTaskBasic& task) const override;
    void AppendSql(CTaskFilterSql* pOut) const override;
};

// The task's category id (-1 without category) is the given one. The SQL names
// the id as the CategoryId column holds it, a signed 32-bit value.
class CTaskFilterCategoryId final : public CTaskFilter {
public:
    explicit CTaskFilterCategoryId(uint32_t categoryId) : m_categoryId(categoryId) {}
    bool Match(const CTaskBasic& task) const override;
    void AppendSql(CTaskFilterSql* pOut) const override;

private:
    const uint32_t m_categoryId;
};

// The user name of the task's category is the given one exactly; a task without
// category counts as having an empty user name. The empty name selects what
// CTaskFilterNoUserCategory selects; another name is bound as a parameter.
class CTaskFilterUserName final : public CTaskFilter {
public:
    explicit CTaskFilterUserName(std::u16string userName) : m_userName(std::move(userName)) {}
    bool Match(const CTaskBasic& task) const override;
    void AppendSql(CTaskFilterSql* pOut) const override;

private:
    const std::u16string m_userName;
};

// Mask bit 0: in the recycle bin; bit 1: not in it. A mask of 0 (or 3) lets
// every task pass.
class CTaskFilterRecycleState final : public CTaskFilter {
public:
    static constexpr uint32_t kInRecycle = 0x1;
    static constexpr uint32_t kNotInRecycle = 0x2;

    explicit CTaskFilterRecycleState(uint32_t mask) : m_mask(mask) {}
    bool Match(const CTaskBasic& task) const override;
    void AppendSql(CTaskFilterSql* pOut) const override;

private:
    const uint32_t m_mask;
};

// Mask bit n for TaskStatus n. A mask of 0 lets every task pass; a status past
// bit 31 passes no other mask. The bits past TS_Seeding render as plain numbers,
// so that SQL and memory agree for any mask.
class CTaskFilterStatus final : public CTaskFilter {
public:
    explicit CTaskFilterStatus(uint32_t mask) : m_mask(mask) {}
    bool Match(const CTaskBasic& task) const override;
    void AppendSql(CTaskFilterSql* pOut) const override;

private:
    const uint32_t m_mask;
};

}  // namespace ZkTorvane
