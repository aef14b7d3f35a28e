// One execution request of a statement of the statement table: its id, the
// values bound to ?1, ?2, ..., the fragments spliced at $?n$ points, and after
// execution its result, changed rows and result rows. Built on the interface
// thread, run on the serial DB worker, read back on the interface thread after
// the command has been handed back. Owned by the storage command whose list
// holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/command/CommandMemory.h"
#include "platform/base/Result.h"
#include "storage/sql/SqlFragment.h"
#include "storage/sql/SqlResultSet.h"
#include "storage/sql/SqlValue.h"
#include "storage/sql/StatementTable.h"

namespace ZkTorvane {

class CSecretSealer;
class IStatementBinder;

class CStorageStatement {
public:
    explicit CStorageStatement(StatementId id) : m_id(id) {}
    CStorageStatement(const CStorageStatement&) = delete;
    CStorageStatement& operator=(const CStorageStatement&) = delete;
    virtual ~CStorageStatement() = default;
    // Statements come and go with their commands, so they share the commands'
    // per-thread block caches.
    static void* operator new(size_t size) { return AllocateCommandMemory(size); }
    static void operator delete(void* block, size_t size) noexcept {
        FreeCommandMemory(block, size);
    }

    StatementId GetId() const { return m_id; }
    void SetId(StatementId id) { m_id = id; }

    // Entry i binds ?(i+1); an entry never set binds NULL.
    CSqlValueList& GetParams() { return m_params; }
    const CSqlValueList& GetParams() const { return m_params; }
    void SetInt32Param(size_t index, int32_t value) { m_params.SetInt32(index, value); }
    void SetInt64Param(size_t index, int64_t value) { m_params.SetInt64(index, value); }
    // Text copied from (text, length); a null text binds NULL, -1 copies to the terminator.
    void SetTextValue(size_t index, const char16_t* text, int length, bool isSystemString = false) {
        m_params.SetText(index, text, length, isSystemString);
    }
    void SetTextValueFromString(size_t index, std::u16string text) {
        m_params.SetText(index, std::move(text));
    }
    // A null pointer binds NULL; a non-null one with 0 bytes an empty blob.
    void SetBlobValue(size_t index, const uint8_t* bytes, size_t count) {
        m_params.SetBlob(index, bytes, count);
    }
    void SetBlobValueFromVector(size_t index, std::vector<uint8_t> bytes) {
        m_params.SetBlob(index, std::move(bytes));
    }

    // The value at index (text or blob) is a secret: the worker seals it just
    // before binding, so its clear form never reaches the file. Interface thread.
    void MarkSecret(size_t index) { m_secrets.push_back(index); }
    // True while a secret value (marked, or one the statement holds itself)
    // waits to be sealed.
    virtual bool HasSecrets() const { return !m_secrets.empty(); }
    // Replaces each marked text or blob by its sealed form and forgets the
    // marks. NULL and empty values stay as they are, so a row without secrets
    // needs no key. S_OK when a value was sealed, S_FALSE when none needed it;
    // the sealer's failure (nothing bound) when a value cannot be sealed.
    // Serial DB worker.
    [[nodiscard]] virtual HRESULT SealSecrets(CSecretSealer& sealer);

    // Stores fragment n (n > 0) for the splice point $?n$; false, nothing stored,
    // for n <= 0 or a fragment that refused a piece.
    bool SetTextParam(int n, const CSqlFragment& fragment);
    // The stored fragment text, or null.
    const std::u16string* GetText(int n) const;

    // 1 after a successful execution, 0 otherwise.
    int GetResult() const { return m_result; }
    // SQLite's result code when the execution failed, 0 otherwise.
    int GetFailure() const { return m_failure; }
    // Whether the execution failed on a damaged file (SQLITE_CORRUPT, SQLITE_NOTADB):
    // what it read is not what the file holds, so no result may stand for it.
    bool MetDamagedFile() const;
    // Whether it failed on a lock another connection held past the busy time-out
    // (SQLITE_BUSY, SQLITE_LOCKED): the file is sound, nothing of it was kept.
    bool MetBusyFile() const;
    int GetChangedRows() const { return m_changedRows; }
    size_t GetRowCount() const { return m_rows.GetRowCount(); }
    int GetColumnCount() const { return m_rows.GetColumnCount(); }
    // Row i, or a false row outside [0, count).
    CSqlRow GetRow(size_t i) const { return m_rows.GetRow(i); }

    // Binds the values the statement holds itself, before those of GetParams();
    // false when a bind failed. A plain statement holds none. Serial DB worker.
    virtual bool BindOwnValues(IStatementBinder& /*binder*/) const { return true; }

    // Called on the interface thread, before the command looks at its results,
    // when this statement succeeded and its command kept what it wrote.
    virtual void OnSucceeded() {}

    // The execution side. Serial DB worker.
    void ClearResults() {
        m_result = 0;
        m_failure = 0;
        m_changedRows = 0;
        m_rows.Clear();
    }
    void SetResult(int result) { m_result = result; }
    void SetFailure(int failure) { m_failure = failure; }
    void SetChangedRows(int rows) { m_changedRows = rows; }
    CSqlResultSet& GetResultRows() { return m_rows; }

private:
    StatementId m_id;
    CSqlValueList m_params;
    std::vector<std::pair<int, std::u16string>> m_fragments;
    std::vector<size_t> m_secrets;
    int m_result = 0;
    int m_failure = 0;
    int m_changedRows = 0;
    CSqlResultSet m_rows;
};

}  // namespace ZkTorvane
