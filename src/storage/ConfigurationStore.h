// The Configuration table in memory: the few values kept from one run to the
// next ("MaxTaskId", "MaxCategoryId", "MaxCategoryViewId"). Loaded once on the
// serial worker by the storage bootstrap command; read and written afterwards on
// the interface thread, which that order keeps apart (no lock). Writes become
// statements that the caller runs inside its own storage command, so a counter
// is saved in the same savepoint as the row that used the id.
//
// The cache holds only what the file is known to hold: a write reaches it once
// its statement has run and its command kept it, and both write statements are
// upserts. A failed or rolled-back write therefore leaves the cache behind, so
// the next write of that value is built again and a high-water mark in the
// file can never stay below the one the kernel has handed out. Owned by the
// kernel, which keeps it until its executor has stopped.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "storage/sql/StorageStatement.h"

namespace ZkTorvane {

class CStatementSet;

class CConfigurationStore {
public:
    CConfigurationStore() = default;
    CConfigurationStore(const CConfigurationStore&) = delete;
    CConfigurationStore& operator=(const CConfigurationStore&) = delete;

    // False when already initialised or without a statement set. Interface thread.
    bool Init(CStatementSet* statementSet, StatementId loadId, StatementId insertId,
              StatementId updateId);
    // Runs the load statement through the set and caches every row (the first
    // row of a key wins; a NULL ValueString is cached as the empty string). Once,
    // after Init; false (nothing cached) when the statement fails. Serial DB worker.
    bool Load();
    bool IsLoaded() const { return m_loaded; }
    // True with the cached value; false, *pValue untouched, for a key not cached.
    // Interface thread.
    bool Get(std::u16string_view key, int64_t* pValue) const;
    // A statement that stores {value, string} under key, or null when the cache
    // already holds exactly that: the insert for a key not cached, else the
    // update. The caller appends it to a storage command, which owns it. The
    // cache takes the value when the statement has succeeded. Interface thread.
    std::unique_ptr<CStorageStatement> BuildSetStatement(std::u16string_view key, int64_t value,
                                                         std::u16string_view string);
    // The same for a high-water mark: a statement that stores {value, ""} under
    // key, or null when the cache holds value or more there. The value stored is
    // the highest any raise of key was built with: raises built while an earlier
    // one is yet to run never lower the mark, whatever order they run in (a mark
    // above the ids handed out only skips some). Interface thread.
    std::unique_ptr<CStorageStatement> BuildRaiseStatement(std::u16string_view key, int64_t value);

private:
    friend class CConfigurationSetStatement;
    struct Entry {
        int64_t valueBigint;
        std::u16string valueString;
    };
    void OnWritten(const std::u16string& key, int64_t value, const std::u16string& string);
    // The insert for a key not cached, else the update.
    std::unique_ptr<CStorageStatement> MakeSetStatement(bool cached, std::u16string_view key,
                                                        int64_t value, std::u16string_view string);

    CStatementSet* m_statementSet = nullptr;
    std::map<std::u16string, Entry, std::less<>> m_entries;
    // Per key, the highest value a raise statement was built with.
    std::map<std::u16string, int64_t, std::less<>> m_raised;
    StatementId m_loadId = StatementId::kNone;
    StatementId m_insertId = StatementId::kNone;
    StatementId m_updateId = StatementId::kNone;
    bool m_loaded = false;
    bool m_initialized = false;
};

}  // namespace ZkTorvane
