/*
 * Gives each filter condition its two forms, a test on a task in memory and SQL text for the
 * TaskBase query, written side by side because both must pick the same tasks. The SQL goes into
 * the caller's CTaskFilterSql, which carries the text and the user names bound to it. A mask of 0
 * passes every task in memory and leaves the SQL text untouched, which CTaskFilterAnd takes as no
 * condition.
 */
#include "category/filter/TaskFilter.h"

#include <iterator>

#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

namespace {

// The categories that have a user name. CategoryId NOTNULL: one NULL in the list
// would make NOT IN drop every task.
constexpr CSqlLiteral kNoUserCategorySql =
    u"CategoryId NOT IN (SELECT CategoryId FROM $:Category$ WHERE UserName<>'' AND "
    u"CategoryId NOTNULL)";

// The texts of the status bits TS_Unknown to TS_Seeding, by bit.
constexpr CSqlLiteral kStatusSql[] = {
    u"Status=$TS_Unknown$",      u"Status=$TS_StandBy$",      u"Status=$TS_PreDownloading$",
    u"Status=$TS_StartWaiting$", u"Status=$TS_StartPending$", u"Status=$TS_Started$",
    u"Status=$TS_StopPending$",  u"Status=$TS_Stopped$",      u"Status=$TS_Succeeded$",
    u"Status=$TS_Failed$",       u"Status=$TS_Seeding$",
};

// The caller starts *pFirst at true, so the first term goes in bare and each later one after " OR
// ".
void AppendOr(bool* pFirst, CSqlFragment* pSql) {
    if (!*pFirst) pSql->Append(u" OR ");
    *pFirst = false;
}

}  // namespace

bool CTaskFilterNoUserCategory::Match(const CTaskBasic& task) const {
    return task.HasCategoryUserName() == 0;
}

void CTaskFilterNoUserCategory::AppendSql(CTaskFilterSql* pOut) const {
    pOut->sql.Append(kNoUserCategorySql);
}

bool CTaskFilterCategoryId::Match(const CTaskBasic& task) const {
    return task.GetCategoryId() == m_categoryId;
}

void CTaskFilterCategoryId::AppendSql(CTaskFilterSql* pOut) const {
    // The cast makes the number the one the column stores: 0x80000007 is written as -2147483641,
    // not 2147483655.
    pOut->sql.Append(u"CategoryId=").AppendInt64(static_cast<int32_t>(m_categoryId));
}

bool CTaskFilterUserName::Match(const CTaskBasic& task) const {
    if (task.HasCategoryUserName() == 0) return m_userName.empty();
    return task.GetCategoryUserName() == m_userName;
}

void CTaskFilterUserName::AppendSql(CTaskFilterSql* pOut) const {
    if (m_userName.empty()) {
        pOut->sql.Append(kNoUserCategorySql);
        return;
    }
    // The number is read from the size before the push below, so it names the slot this value is
    // about to take. Swapping the two steps would point the text one parameter too far.
    pOut->sql.Append(u"CategoryId IN (SELECT CategoryId FROM $:Category$ WHERE UserName=?")
        .AppendInt64(static_cast<int64_t>(kFilterFirstParam + pOut->textValues.size()))
        .Append(u")");
    pOut->textValues.push_back(m_userName);
}

bool CTaskFilterRecycleState::Match(const CTaskBasic& task) const {
    if (m_mask == 0) return true;
    return (m_mask & (task.IsInRecycleFlag() ? kInRecycle : kNotInRecycle)) != 0;
}

void CTaskFilterRecycleState::AppendSql(CTaskFilterSql* pOut) const {
    bool first = true;
    if (m_mask & kInRecycle) {
        AppendOr(&first, &pOut->sql);
        pOut->sql.Append(u"RemovingToRecycleTime<>0 AND RemovingToRecycleTime<>$MOCK_VALUE$");
    }
    if (m_mask & kNotInRecycle) {
        AppendOr(&first, &pOut->sql);
        pOut->sql.Append(u"RemovingToRecycleTime=0");
    }
}

bool CTaskFilterStatus::Match(const CTaskBasic& task) const {
    if (m_mask == 0) return true;
    const uint32_t status = task.GetStatusValue();
    // The range test must come first, since shifting a 32-bit value by 32 or more is undefined.
    return status < 32 && (m_mask & (1u << status)) != 0;
}

void CTaskFilterStatus::AppendSql(CTaskFilterSql* pOut) const {
    bool first = true;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if ((m_mask & (1u << bit)) == 0) continue;
        AppendOr(&first, &pOut->sql);
        if (bit < std::size(kStatusSql)) {
            pOut->sql.Append(kStatusSql[bit]);
        } else {
            pOut->sql.Append(u"Status=").AppendInt64(bit);
        }
    }
}

}  // namespace ZkTorvane
