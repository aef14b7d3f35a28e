#include "storage/sql/StatementObject.h"

#include <sqlite3.h>

#include <algorithm>

#include "storage/sql/SqlRowReader.h"
#include "storage/sql/StatementSet.h"
#include "storage/sql/StorageStatement.h"

namespace ZkTorvane {

namespace {

const uint8_t kEmptyBlob[1] = {0};

bool IsBlank(std::u16string_view text) {
    for (char16_t c : text) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n' && c != u';') return false;
    }
    return true;
}

// Binds a value that is set.
bool BindValue(CPreparedStatement* part, int index, const CSqlValue& value) {
    switch (value.GetType()) {
        case SqlValueType::Empty:
            return part->BindNull(index);
        case SqlValueType::Int32:
            return part->BindInt32(index, value.GetInt32());
        case SqlValueType::Int64:
            return part->BindInt64(index, value.GetInt64());
        case SqlValueType::Double:
            return part->BindDouble(index, value.GetDouble());
        case SqlValueType::Text:
            // The storage statement's values outlive the step: SQLite reads them in place.
            return part->BindText(index, *value.GetTextString(), /*copy=*/false);
        case SqlValueType::Blob: {
            const std::vector<uint8_t>& blob = *value.GetBlobVector();
            return part->BindBlob(index, blob.empty() ? kEmptyBlob : blob.data(), blob.size(),
                                  /*copy=*/false);
        }
    }
    return false;
}

}  // namespace

bool CStatementObject::BuildSql(const CStorageStatement& statement, std::u16string* pSql) {
    if (!m_expanded || m_namesGeneration != m_set->GetTableNamesGeneration()) {
        m_splices.clear();
        ExpandSqlTemplate(m_entry->sql, m_set->GetMacros(), &m_set->GetTableNames(), &m_frame,
                          &m_splices);
        m_expanded = true;
        m_namesGeneration = m_set->GetTableNamesGeneration();
    }
    if (m_splices.empty()) {
        *pSql = m_frame;
        return true;
    }
    pSql->clear();
    size_t from = 0;
    std::u16string expanded;
    for (const SqlSplicePoint& point : m_splices) {
        pSql->append(m_frame, from, point.position - from);
        from = point.position;
        const std::u16string* fragment = statement.GetText(point.number);
        if (!fragment) return Fail(SQLITE_ERROR);
        // Fragments hold only generated text; $?n$ inside one is not a splice point.
        ExpandSqlTemplate(*fragment, m_set->GetMacros(), &m_set->GetTableNames(), &expanded,
                          nullptr);
        pSql->append(expanded);
    }
    pSql->append(m_frame, from, std::u16string::npos);
    return true;
}

bool CStatementObject::PrepareFor(const CStorageStatement& statement) {
    return (IsKeptPrepared() && m_namesGeneration == m_set->GetTableNamesGeneration()) ||
           Rebuild(statement);
}

void CStatementObject::ClearParts() {
    m_parts.clear();
    m_single = nullptr;
    m_singleLimit = 0;
}

bool CStatementObject::Rebuild(const CStorageStatement& statement) {
    ClearParts();
    m_heldBindings = 0;
    m_numbersHeld = 0;
    m_widest = 0;
    std::u16string sql;
    if (!BuildSql(statement, &sql)) return false;
    std::u16string_view rest(sql);
    while (!IsBlank(rest)) {
        auto part = std::make_unique<CPreparedStatement>();
        size_t consumed = 0;
        // A template without splice points is kept for the connection's life.
        const bool prepared = m_splices.empty()
                                  ? part->PrepareKept(m_set->GetHandle(), rest, &consumed)
                                  : part->Prepare(m_set->GetHandle(), rest, &consumed);
        if (!prepared || consumed == 0) {
            ClearParts();
            return Fail(part->GetLastResult());
        }
        if (part->IsPrepared()) {
            m_widest = std::max(m_widest, part->GetParameterCount());
            m_parts.push_back(std::move(part));
        }
        rest.remove_prefix(consumed);
    }
    // Only a template's own text may hold several statements; a fragment never adds one.
    if (!m_splices.empty() && m_parts.size() > 1) ClearParts();
    if (m_parts.size() == 1) {
        if (!m_heldNumbers) m_heldNumbers = std::make_unique<int64_t[]>(64);
        m_single = m_parts.front()->GetHandle();
        m_singleLimit = std::min(m_widest, 64);
    }
    return !m_parts.empty() || Fail(SQLITE_ERROR);
}

template <class BindPart>
bool CStatementObject::BindToParts(int index, BindPart&& bind) {
    if (index < 1 || index > m_widest) {
        m_bindFailure = SQLITE_RANGE;
        return false;
    }
    if (index <= 64) ForgetNumber(index);
    // Most statements are one part, which takes every parameter up to the widest.
    const bool single = m_parts.size() == 1;
    for (const auto& part : m_parts) {
        if (!single && index > part->GetParameterCount()) continue;
        if (!bind(part.get())) {
            m_bindFailure = part->GetLastResult();
            return false;
        }
    }
    // Past ?64 no bit records it: every binding is cleared after the run.
    if (index <= 64) {
        m_bound |= uint64_t{1} << (index - 1);
    } else {
        m_clearAfterRun = true;
    }
    return true;
}

bool CStatementObject::NoteBound(int index, int result) {
    if (result != SQLITE_OK) {
        m_bindFailure = result;
        return false;
    }
    m_bound |= uint64_t{1} << (index - 1);
    return true;
}

// The common case, one part and a parameter a bit records, goes straight to
// SQLite; the rest through BindToParts. A number the parameter holds already
// is not bound again: most columns of a row written again and again take the
// same number each time.
bool CStatementObject::BindInt64(int index, int64_t value) {
    if (sqlite3_stmt* single = SinglePartFor(index)) {
        const uint64_t bit = uint64_t{1} << (index - 1);
        if ((m_numbersHeld & bit) && m_heldNumbers[index - 1] == value) {
            m_bound |= bit;
            return true;
        }
        return BindNumberToSinglePart(single, index, value);
    }
    return BindInt64ToParts(index, value);
}

bool CStatementObject::BindNumberToSinglePart(sqlite3_stmt* single, int index, int64_t value) {
    ForgetNumber(index);
    if (!NoteBound(index, sqlite3_bind_int64(single, index, value))) return false;
    m_heldNumbers[index - 1] = value;
    m_numbersHeld |= uint64_t{1} << (index - 1);
    return true;
}

bool CStatementObject::BindText(int index, const char16_t* text, size_t length) {
    const std::u16string_view view(text, length);
    if (sqlite3_stmt* single = SinglePartFor(index)) {
        ForgetNumber(index);
        return NoteBound(index, CPreparedStatement::BindTerminatedTextTo(single, index, view));
    }
    return BindTextToParts(index, view);
}

bool CStatementObject::BindBlob(int index, const uint8_t* bytes, size_t count) {
    if (sqlite3_stmt* single = SinglePartFor(index)) {
        ForgetNumber(index);
        return NoteBound(index, CPreparedStatement::BindBlobInPlaceTo(single, index, bytes, count));
    }
    return BindBlobToParts(index, bytes, count);
}

bool CStatementObject::BindInt64ToParts(int index, int64_t value) {
    return BindToParts(index,
                       [&](CPreparedStatement* part) { return part->BindInt64(index, value); });
}

bool CStatementObject::BindTextToParts(int index, std::u16string_view text) {
    return BindToParts(
        index, [&](CPreparedStatement* part) { return part->BindTerminatedText(index, text); });
}

bool CStatementObject::BindBlobToParts(int index, const uint8_t* bytes, size_t count) {
    return BindToParts(index, [&](CPreparedStatement* part) {
        return part->BindBlob(index, count ? bytes : kEmptyBlob, count, /*copy=*/false);
    });
}

bool CStatementObject::Bind(const CStorageStatement& statement) {
    const CSqlValueList& params = statement.GetParams();
    if (params.GetCount() > static_cast<size_t>(m_widest)) return Fail(SQLITE_RANGE);
    // Every parameter is NULL here but those the last execution left bound
    // (m_heldBindings): they are bound anew or set back to NULL below, so that
    // no step reads a text or blob of a storage statement that has gone.
    m_bound = 0;
    m_bindFailure = SQLITE_OK;
    m_clearAfterRun = false;
    bool ok = statement.BindOwnValues(*this);
    params.ForEachSet(static_cast<size_t>(m_widest), [&](size_t i, const CSqlValue& value) {
        const int index = static_cast<int>(i + 1);
        ok = ok && BindToParts(index, [&](CPreparedStatement* part) {
                 return BindValue(part, index, value);
             });
    });
    const uint64_t bound = m_bound;
    for (uint64_t stale = m_heldBindings & ~bound; ok && stale; stale &= stale - 1) {
        const int index = __builtin_ctzll(stale) + 1;
        ok =
            BindToParts(index, [index](CPreparedStatement* part) { return part->BindNull(index); });
    }
    if (!ok) {
        m_clearAfterRun = true;
        return Fail(m_bindFailure);
    }
    m_heldBindings = bound;
    return true;
}

void CStatementObject::EndExecution() {
    if (!m_splices.empty()) {
        ClearParts();
        return;
    }
    // A kept statement keeps its bindings, those read in place too: they point
    // into the storage statement's values, which go with it, but only a step
    // reads them and every step follows a Bind, which binds each parameter the
    // last execution left bound anew or sets it back to NULL. What no bit
    // records (past ?64, or a bind that failed half-way) is cleared here.
    if (!m_clearAfterRun) return;
    for (const auto& part : m_parts) part->ClearBindings();
    m_heldBindings = 0;
    m_numbersHeld = 0;
    m_clearAfterRun = false;
}

bool CStatementObject::Fail(int result) {
    m_failure = result != SQLITE_OK ? result : SQLITE_ERROR;
    return false;
}

bool CNonQueryStatement::Execute(CStorageStatement* statement, ISqlRowVisitor*) {
    m_failure = 0;
    if (!PrepareFor(*statement)) return false;
    bool ok = Bind(*statement);
    int total = 0;
    auto runParts = [&] {
        bool done = true;
        for (size_t i = 0; done && i < m_parts.size(); ++i) {
            int changed = 0;
            done = m_parts[i]->ExecuteNonQuery(&changed) || Fail(m_parts[i]->GetLastResult());
            total += changed;
        }
        return done;
    };
    if (ok && (m_parts.size() == 1 || m_set->ArePartsKeptByCaller())) {
        ok = runParts();
    } else if (ok) {
        // Several statements under one id change their tables together or not at all.
        const bool outermost = !m_set->IsInTransaction();
        ok = m_set->BeginSavepoint(0) || Fail(SQLITE_ERROR);
        if (ok) {
            ok = runParts();
            // A commit that fails keeps nothing; a failed part has named its cause already.
            const bool committed = m_set->EndSavepoint(0, outermost, ok);
            if (ok && !committed) Fail(SQLITE_BUSY);
            ok = committed;
        }
    }
    if (ok) statement->SetChangedRows(total);
    EndExecution();
    return ok;
}

bool CQueryStatement::Execute(CStorageStatement* statement, ISqlRowVisitor* visitor) {
    m_failure = 0;
    if (!PrepareFor(*statement)) return false;
    bool ok = (m_parts.size() == 1 || Fail(SQLITE_ERROR)) && Bind(*statement) &&
              ReadRows(statement, visitor);
    if (!ok) statement->GetResultRows().Clear();
    if (!m_parts.empty()) m_parts[0]->Reset();
    EndExecution();
    return ok;
}

bool CQueryStatement::ReadRows(CStorageStatement* statement, ISqlRowVisitor* visitor) {
    sqlite3_stmt* handle = m_parts[0]->GetHandle();
    int step = sqlite3_step(handle);
    if (step != SQLITE_ROW && step != SQLITE_DONE) return Fail(step);
    const int yielded = sqlite3_column_count(handle);
    int columns = m_entry->resultColumns;
    if (columns < 0) {
        if (yielded < 1) return Fail(SQLITE_ERROR);
        columns = yielded;
    } else if (columns > yielded) {
        return Fail(SQLITE_ERROR);
    }
    CSqlResultSet& rows = statement->GetResultRows();
    rows.Clear();
    rows.SetColumnCount(columns);
    const CSqlRowReader row(handle, columns);
    while (step == SQLITE_ROW) {
        // A visitor that stops the read fails it; a kept row fails only when a
        // text cannot be converted.
        if (visitor ? !visitor->OnRow(row) : !row.AppendTo(&rows)) {
            return Fail(visitor ? SQLITE_ABORT : SQLITE_NOMEM);
        }
        step = sqlite3_step(handle);
        if (step != SQLITE_ROW && step != SQLITE_DONE) return Fail(step);
    }
    return true;
}

}  // namespace ZkTorvane
