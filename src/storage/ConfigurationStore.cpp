#include "storage/ConfigurationStore.h"

#include "storage/sql/StatementSet.h"

namespace ZkTorvane {

// The write statement: tells the store once it has run and been kept.
class CConfigurationSetStatement final : public CStorageStatement {
public:
    CConfigurationSetStatement(StatementId id, CConfigurationStore* store, std::u16string key,
                               int64_t value, std::u16string string)
        : CStorageStatement(id),
          m_store(store),
          m_key(std::move(key)),
          m_value(value),
          m_string(std::move(string)) {}

    void OnSucceeded() override { m_store->OnWritten(m_key, m_value, m_string); }

private:
    CConfigurationStore* m_store;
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
    if (!m_statementSet->Execute(&statement)) return false;
    for (size_t i = 0; i < statement.GetRowCount(); ++i) {
        const CSqlRow row = statement.GetRow(i);
        std::u16string_view key;
        if (!row.GetText(0, &key)) continue;
        int64_t value = 0;
        row.GetInt64(1, &value);
        std::u16string_view string;
        row.GetText(2, &string);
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
    if (it != m_entries.end() && it->second.valueBigint == value &&
        it->second.valueString == string) {
        return nullptr;
    }
    // Each text is made twice: once kept for OnWritten, once bound.
    if (it == m_entries.end()) {
        auto statement = std::make_unique<CConfigurationSetStatement>(
            m_insertId, this, std::u16string(key), value, std::u16string(string));
        statement->SetTextValueFromString(0, std::u16string(key));
        statement->SetInt64Param(1, value);
        statement->SetTextValueFromString(2, std::u16string(string));
        return statement;
    }
    auto statement = std::make_unique<CConfigurationSetStatement>(
        m_updateId, this, std::u16string(key), value, std::u16string(string));
    statement->SetInt64Param(0, value);
    statement->SetTextValueFromString(1, std::u16string(string));
    statement->SetTextValueFromString(2, std::u16string(key));
    return statement;
}

void CConfigurationStore::OnWritten(const std::u16string& key, int64_t value,
                                    const std::u16string& string) {
    m_entries.insert_or_assign(key, Entry{value, string});
}

}  // namespace ZkTorvane
