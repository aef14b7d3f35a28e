/*
 * Keeps key/value rows in m_entries and builds the statements that write them; the only statement
 * it runs itself is the load. A built statement carries a pointer back to the store and its own
 * copies of the data, and its OnSucceeded moves them into m_entries through OnWritten. Until then
 * the cache shows the old state, so two builds for a new key both choose the insert. Only m_raised
 * records a value at build time, before its statement has run.
 */
#include "storage/ConfigurationStore.h"

#include "storage/sql/StatementBinder.h"
#include "storage/sql/StatementSet.h"

namespace ZkTorvane {

// The write statement: binds its key and values, and tells the store once it
// has run and been kept. The insert form takes (key, value, string) as ?1 to
// ?3, the update form (value, string, key).
class CConfigurationSetStatement final : public CStorageStatement {
public:
    enum class Form { kInsert, kUpdate };
    CConfigurationSetStatement(StatementId id, Form form, CConfigurationStore* store,
                               std::u16string_view key, int64_t value, std::u16string_view string)
        : CStorageStatement(id),
          m_form(form),
          m_store(store),
          m_key(key),
          m_value(value),
          m_string(string) {}

    bool BindOwnValues(IStatementBinder& b) const override {
        // The string follows the value in both forms, so valueAt + 1 finds it: the insert binds
        // key 1, value 2, string 3; the update binds value 1, string 2, key 3.
        const int keyAt = m_form == Form::kInsert ? 1 : 3;
        const int valueAt = m_form == Form::kInsert ? 2 : 1;
        return b.BindText(keyAt, m_key.c_str(), m_key.size()) && b.BindInt64(valueAt, m_value) &&
               b.BindText(valueAt + 1, m_string.c_str(), m_string.size());
    }
    void OnSucceeded() override { m_store->OnWritten(m_key, m_value, m_string); }

private:
    Form m_form;
    // Not owned and used unchecked in OnSucceeded, so the store must outlive its statements.
    CConfigurationStore* m_store;
    // A copy, since the statement runs later, when the view it was built from may be gone.
    std::u16string m_key;
    int64_t m_value;
    std::u16string m_string;
};

bool CConfigurationStore::Init(CStatementSet* statementSet, StatementId loadId,
                               StatementId insertId, StatementId updateId) {
    if (m_initialized || !statementSet) return false;
    m_statementSet = statementSet;
    m_loadId = loadId;
    m_insertId = insertId;
    m_updateId = updateId;
    m_initialized = true;
    return true;
}

bool CConfigurationStore::Load() {
    if (!m_initialized || m_loaded) return false;
    CStorageStatement statement(m_loadId);
    // m_loaded stays false on failure, so Load may be tried again.
    if (!m_statementSet->Execute(&statement)) return false;
    for (size_t i = 0; i < statement.GetRowCount(); ++i) {
        const CSqlRow row = statement.GetRow(i);
        std::u16string_view key;
        if (!row.GetText(0, &key)) continue;
        int64_t value = 0;
        row.GetInt64(1, &value);
        std::u16string_view string;
        row.GetText(2, &string);
        // try_emplace leaves a key already present alone: rows K|5 and then K|7 leave 5 cached.
        m_entries.try_emplace(std::u16string(key), Entry{value, std::u16string(string)});
    }
    m_loaded = true;
    return true;
}

bool CConfigurationStore::Get(std::u16string_view key, int64_t* pValue) const {
    const auto it = m_entries.find(key);
    if (it == m_entries.end()) return false;
    *pValue = it->second.valueBigint;
    return true;
}

std::unique_ptr<CStorageStatement> CConfigurationStore::BuildSetStatement(
    std::u16string_view key, int64_t value, std::u16string_view string) {
    if (!m_initialized) return nullptr;
    const auto it = m_entries.find(key);
    // Both parts must match; the same number with another string is still a write.
    if (it != m_entries.end() && it->second.valueBigint == value &&
        it->second.valueString == string) {
        return nullptr;
    }
    return MakeSetStatement(it != m_entries.end(), key, value, string);
}

std::unique_ptr<CStorageStatement> CConfigurationStore::BuildRaiseStatement(std::u16string_view key,
                                                                            int64_t value) {
    if (!m_initialized) return nullptr;
    const auto it = m_entries.find(key);
    if (it != m_entries.end() && it->second.valueBigint >= value) return nullptr;
    // A raise built earlier may still be waiting to run with a higher value: this
    // one stores that value too, or running after it would lower the mark.
    auto raised = m_raised.find(key);
    // On an empty cache, raises to 6 and then 5 both store 6. An entry is not removed when its
    // write fails, so after a failed 9 a raise to 7 stores 9.
    if (raised == m_raised.end()) {
        raised = m_raised.emplace(std::u16string(key), value).first;
    } else if (raised->second < value) {
        raised->second = value;
    }
    return MakeSetStatement(it != m_entries.end(), key, raised->second, u"");
}

std::unique_ptr<CStorageStatement> CConfigurationStore::MakeSetStatement(
    bool cached, std::u16string_view key, int64_t value, std::u16string_view string) {
    using Form = CConfigurationSetStatement::Form;
    // The id and the form must be chosen together: the id names the statement, the form its
    // parameter order.
    return std::make_unique<CConfigurationSetStatement>(cached ? m_updateId : m_insertId,
                                                        cached ? Form::kUpdate : Form::kInsert,
                                                        this, key, value, string);
}

void CConfigurationStore::OnWritten(const std::u16string& key, int64_t value,
                                    const std::u16string& string) {
    m_entries.insert_or_assign(key, Entry{value, string});
}

}  // namespace ZkTorvane
