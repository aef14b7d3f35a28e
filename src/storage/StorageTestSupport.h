// Test-only helpers for the storage tests: raw SQLite access to check what a
// file holds, independent of the code under test. Header-only, so it stays out
// of the storage library.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "storage/category/CategoryTreeOrder.h"
#include "storage/schema/TableVersionRegistry.h"
#include "storage/sql/SqliteDatabase.h"
#include "storage/sql/StatementTable.h"
#include "storage/sql/StorageStatement.h"
#include "storage/task/TaskRowSupport.h"
#include "testing/TempDir.h"

namespace ZkTorvane::testing {

inline std::string Narrow(const std::u16string& path) { return os::ToUtf8(path); }

// A category tree as "parent:child,child;" per parent in id order, the root as "r".
inline std::string FormatCategoryTree(const std::map<int32_t, std::vector<int32_t>>& children) {
    std::string out;
    for (const auto& [parent, list] : children) {
        out += parent == -1 ? "r" : std::to_string(parent);
        out += ':';
        for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + std::to_string(list[i]);
        out += ';';
    }
    return out;
}

// Replays the creation of the rows (each at the front of its parent) the way the
// load rebuilds the tree, and formats it.
inline std::string CategoryTree(const std::vector<CategoryLink>& rows) {
    std::map<int32_t, std::vector<int32_t>> children;
    for (const OrderedCategory& c : OrderCategoryRows(rows)) {
        auto& list = children[c.parentId];
        list.insert(list.begin(), rows[c.row].id);
    }
    return FormatCategoryTree(children);
}

inline sqlite3* OpenRaw(const std::u16string& path,
                        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(Narrow(path).c_str(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

inline bool Exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first column of the first row as an integer; -999 when there is none.
inline int64_t QueryInt(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    int64_t value = -999;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
        value = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return value;
}

// Every row of a query, columns joined by "|" (NULL as "~"), rows by ";".
inline std::string QueryRows(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return "<error>";
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (!out.empty()) out += ";";
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            if (i) out += "|";
            if (sqlite3_column_type(st, i) == SQLITE_NULL) {
                out += "~";
            } else {
                const auto* text = sqlite3_column_text(st, i);
                out.append(reinterpret_cast<const char*>(text), sqlite3_column_bytes(st, i));
            }
        }
    }
    sqlite3_finalize(st);
    return out;
}

inline std::vector<char> ReadFileBytes(const std::u16string& path) {
    std::ifstream in(Narrow(path), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::u16string& path, const std::vector<char>& bytes) {
    std::ofstream out(Narrow(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites the last leaf page of a table (not its root once it has several
// pages) in the closed file, so that only a read reaching it sees the damage.
inline void DamageLeafPage(const std::u16string& path, const std::string& table) {
    sqlite3* db = OpenRaw(path);
    const int64_t pageSize = QueryInt(db, "PRAGMA page_size");
    const int64_t page = QueryInt(
        db, "SELECT MAX(pageno) FROM dbstat WHERE name='" + table + "' AND pagetype='leaf'");
    sqlite3_close(db);
    std::vector<char> bytes = ReadFileBytes(path);
    std::fill(bytes.begin() + (page - 1) * pageSize, bytes.begin() + page * pageSize, '\x7F');
    WriteFileBytes(path, bytes);
}

// A second connection inside a read transaction: while it lasts, no other
// connection can commit a write to the file.
class ReadLock {
public:
    explicit ReadLock(const std::u16string& path) : m_db(OpenRaw(path)) {
        Exec(m_db, "BEGIN");
        QueryInt(m_db, "SELECT COUNT(*) FROM sqlite_master");
    }
    ~ReadLock() { sqlite3_close(m_db); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
    void Release() { Exec(m_db, "COMMIT"); }

private:
    sqlite3* m_db;
};

// A second connection holding the write lock (RESERVED): while it lasts, no
// other connection can begin a write to the file.
class WriteLock {
public:
    explicit WriteLock(const std::u16string& path) : m_db(OpenRaw(path)) {
        EXPECT_TRUE(Exec(m_db, "BEGIN IMMEDIATE"));
    }
    ~WriteLock() { sqlite3_close(m_db); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    sqlite3* m_db;
};

// "TaskDb.dat" in a fresh folder, opened the way the kernel opens it.
struct TestDatabase {
    zk::testing::TempDir dir;
    std::u16string path = dir.File(u"TaskDb.dat");
    CTableVersionRegistry set;

    bool Open() {
        CSqliteDatabase db;
        if (!db.Open(path)) return false;
        set.Open(db.Detach(), true, StatementTable, SqlMacroTable);
        return true;
    }
    // Opens the file and runs the schema check; true when it passed.
    bool OpenVerified() {
        if (!Open()) return false;
        set.Verify();
        return set.GetState() == CStatementSet::kVerified;
    }
    sqlite3* db() const { return set.GetHandle(); }
};

}  // namespace ZkTorvane::testing
