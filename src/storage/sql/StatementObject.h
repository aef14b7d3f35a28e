// The statement set's object for one template: expands the template, prepares
// lazily, binds a storage statement's values, runs it and collects its rows.
// A template without splice points is prepared once and kept; one with splice
// points is rebuilt from its frame and finalised after every execution.
// Owned by the statement set. Serial DB worker.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/sql/PreparedStatement.h"
#include "storage/sql/SqlTemplate.h"
#include "storage/sql/StatementBinder.h"
#include "storage/sql/StatementTable.h"

namespace ZkTorvane {

class CStatementSet;
class CStorageStatement;
class ISqlRowVisitor;

class CStatementObject : private IStatementBinder {
public:
    CStatementObject(CStatementSet* set, const StatementTemplate* entry)
        : m_set(set), m_entry(entry) {}
    CStatementObject(const CStatementObject&) = delete;
    CStatementObject& operator=(const CStatementObject&) = delete;
    virtual ~CStatementObject() = default;

    // Runs the statement: true with the statement's changed rows set, and a
    // query's rows streamed to the visitor, or without one kept in the statement.
    virtual bool Execute(CStorageStatement* statement, ISqlRowVisitor* visitor) = 0;
    // SQLite's result code for the last failed execution (SQLITE_ERROR for a
    // failure found before SQLite ran), 0 after a success.
    int GetFailure() const { return m_failure; }

    // Whether a prepared statement is kept between executions.
    bool IsKeptPrepared() const { return !m_parts.empty() && m_splices.empty(); }
    // Whether an execution is under way (its rows streaming to a visitor).
    bool IsRunning() const { return m_running; }
    void SetRunning(bool running) { m_running = running; }

protected:
    // Prepares the SQL for this execution unless it is kept prepared; each SQL
    // statement of the text becomes one part. False when a fragment is missing
    // or the SQL does not prepare.
    bool PrepareFor(const CStorageStatement& statement);
    // Binds the values to every part: each part takes the parameters it names,
    // unset ones as NULL. False for more values than any part takes.
    bool Bind(const CStorageStatement& statement);
    // Finalises what was prepared for one execution only; of a kept statement
    // clears the bindings when Bind could not record them all.
    void EndExecution();
    // Records a failure with SQLite's result code; answers false.
    bool Fail(int result);

    CStatementSet* m_set;
    const StatementTemplate* m_entry;
    std::vector<std::unique_ptr<CPreparedStatement>> m_parts;
    int m_failure = 0;

private:
    // PrepareFor when the statement is not kept prepared.
    bool Rebuild(const CStorageStatement& statement);
    bool BuildSql(const CStorageStatement& statement, std::u16string* pSql);
    // The binder a statement's own values go through during Bind.
    bool BindInt64(int index, int64_t value) override;
    bool BindText(int index, const char16_t* text, size_t length) override;
    bool BindBlob(int index, const uint8_t* bytes, size_t count) override;
    // Calls bind(part) for every part that takes ?index and notes it bound;
    // false (the failure noted) when one fails or none takes it.
    template <class BindPart>
    bool BindToParts(int index, BindPart&& bind);
    // The handle of the one part when it takes ?index and a bit records it;
    // else null, and the binder goes through BindToParts.
    sqlite3_stmt* SinglePartFor(int index) const {
        return static_cast<unsigned>(index - 1) < static_cast<unsigned>(m_singleLimit) ? m_single
                                                                                       : nullptr;
    }
    // Drops the parts, and with them the one part's handle.
    void ClearParts();
    // ?index (at most 64) no longer holds the number BindInt64 left there.
    void ForgetNumber(int index) { m_numbersHeld &= ~(uint64_t{1} << (index - 1)); }
    // Notes ?index bound after SQLite's result; false (the failure noted) when
    // it refused.
    bool NoteBound(int index, int result);
    // The binder's paths through BindToParts, out of line, so that the one-part
    // paths stay short.
    [[gnu::noinline]] bool BindInt64ToParts(int index, int64_t value);
    // BindInt64 on the one part when the parameter holds another value.
    [[gnu::noinline]] bool BindNumberToSinglePart(sqlite3_stmt* single, int index, int64_t value);
    [[gnu::noinline]] bool BindTextToParts(int index, std::u16string_view text);
    [[gnu::noinline]] bool BindBlobToParts(int index, const uint8_t* bytes, size_t count);

    // The one part's handle, and the parameters it takes up to ?64 (0 unless
    // the statement is prepared as one part).
    sqlite3_stmt* m_single = nullptr;
    int m_singleLimit = 0;
    bool m_expanded = false;
    bool m_running = false;
    int m_widest = 0;  // the most parameters a part takes
    // Of a kept statement: the parameters ?(i+1) (bit i) left bound by the last
    // execution, and whether it bound one past ?64 or failed half-way, which
    // EndExecution then clears.
    uint64_t m_heldBindings = 0;
    bool m_clearAfterRun = false;
    // Of a one-part statement: the parameters (bit i for ?(i+1)) whose binding
    // is the number m_heldNumbers[i], bound by BindInt64 and nothing since.
    uint64_t m_numbersHeld = 0;
    std::unique_ptr<int64_t[]> m_heldNumbers;
    // During Bind: what it bound so far, and the failure of a part that refused.
    uint64_t m_bound = 0;
    int m_bindFailure = 0;
    uint32_t m_namesGeneration = 0;
    std::u16string m_frame;  // the expansion, without the splice points
    std::vector<SqlSplicePoint> m_splices;
};

// Templates with a result-column count of 0. A text of several statements (the
// two-table update) runs them all inside a savepoint of its own, unless the
// caller's savepoint keeps them together (CStatementSet::ExecuteInList).
class CNonQueryStatement final : public CStatementObject {
public:
    using CStatementObject::CStatementObject;
    bool Execute(CStorageStatement* statement, ISqlRowVisitor* visitor) override;
};

// Every other template: reads the rows into the storage statement.
class CQueryStatement final : public CStatementObject {
public:
    using CStatementObject::CStatementObject;
    bool Execute(CStorageStatement* statement, ISqlRowVisitor* visitor) override;

private:
    bool ReadRows(CStorageStatement* statement, ISqlRowVisitor* visitor);
};

}  // namespace ZkTorvane
