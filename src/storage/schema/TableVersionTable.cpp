/*
 * Keeps an in-memory copy of the stored version rows and brings single rows in line with the
 * schema list. Load fills the copy and must run before Write, which decides from it whether to
 * insert, update, delete or do nothing; without it a row already in the table would be inserted
 * again. The table itself may be missing, and the first Write that needs it creates it.
 */
#include "storage/schema/TableVersionTable.h"

#include <sqlite3.h>

#include "storage/schema/SchemaSql.h"
#include "storage/sql/SqliteDatabase.h"

namespace ZkTorvane {

namespace {

constexpr TableColumn kVersionColumns[] = {
    {u"Name", u"TEXT", 0, 0},
    {u"Version", u"INTEGER", 0, 0},
    {u"CompatibleVersion", u"INTEGER", 0, 0},
    {nullptr, nullptr, 0, 0},
};

}  // namespace

// The list and the connection are kept as plain pointers and must outlive this object. The name
// goes into SQL text unquoted, so it has to be a plain identifier.
CTableVersionTable::CTableVersionTable(const TableSchemaEntry* schemaList, sqlite3* db,
                                       std::u16string name)
    : m_schemaList(schemaList), m_db(db), m_name(std::move(name)) {}

// Must run right after the failing call: the text ends with the connection's current SQLite error,
// which a later call may replace.
bool CTableVersionTable::Fail(std::u16string_view what) {
    m_error.assign(what);
    m_error.append(u": ");
    m_error.append(SqliteErrorText(m_db));
    return false;
}

bool CTableVersionTable::FailFrom(const CSchemaSql& sql) {
    m_error = sql.GetError();
    return false;
}

const TableSchemaEntry* CTableVersionTable::FindEntry(std::u16string_view name) const {
    for (const TableSchemaEntry* e = m_schemaList; e && e->name; ++e) {
        if (name == e->name) return e;
    }
    return nullptr;
}

bool CTableVersionTable::Load() {
    m_records.clear();
    std::vector<const char16_t*> names;
    for (const TableSchemaEntry* e = m_schemaList; e && e->name; ++e) {
        if (!(e->flags & kTableNotLoaded)) names.push_back(e->name);
    }
    if (names.empty()) {
        return true;
    }
    CSchemaSql sql(m_db);
    const int exists = sql.TableExists(m_name);
    if (exists < 0) return FailFrom(sql);
    m_created = exists > 0;
    // A missing table is no error: stored versions then read as -1, and EnsureTable creates the
    // table when a write needs it.
    if (!m_created) {
        return true;
    }
    DeclaredColumns declared;
    if (!sql.ReadColumns(m_name, &declared)) return FailFrom(sql);
    if (!CSchemaSql::ColumnsMatch(kVersionColumns, declared)) {
        // Looked for before any change, because a garbled column name would otherwise pass for a
        // missing column and a new one would be added to the damaged table.
        const std::u16string damage = CSchemaSql::FindDamage(kVersionColumns, declared);
        if (!damage.empty()) {
            m_error = m_name + u": " + damage + u": the stored schema is damaged";
            return false;
        }
        // Keep every stored row: add what is missing, or copy into a new table.
        if (!sql.AddMissingColumns(m_name, kVersionColumns, declared) ||
            !sql.ReadColumns(m_name, &declared) ||
            (!CSchemaSql::ColumnsMatch(kVersionColumns, declared) &&
             !sql.Migrate(m_name, kVersionColumns, declared))) {
            return FailFrom(sql);
        }
    }
    // The names are bound, in the form Write stores them, never written into the SQL.
    std::u16string text = u"SELECT Name,Version,CompatibleVersion FROM ";
    text.append(m_name).append(u" WHERE Name IN (");
    // Builds one numbered placeholder per name: two names give IN (?1,?2), which the loop below
    // binds from 1 upward.
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) text.push_back(u',');
        text.push_back(u'?');
        const std::string number = std::to_string(i + 1);
        text.append(number.begin(), number.end());
    }
    text.push_back(u')');
    CQueryCursor cursor;
    if (!cursor.Prepare(m_db, text)) return Fail(u"cannot read " + m_name);
    for (size_t i = 0; i < names.size(); ++i) {
        if (!cursor.BindExactText(static_cast<int>(i + 1), names[i])) {
            return Fail(u"cannot read " + m_name);
        }
    }
    if (!cursor.Step()) return Fail(u"cannot read " + m_name);
    if (cursor.GetColumnCount() < 3) {
        m_error = m_name + u" has fewer than three columns";
        return false;
    }
    while (!cursor.IsDone()) {
        std::u16string_view name;
        if (cursor.GetText(0, &name) && !name.empty()) {
            int64_t version = -1;
            int64_t compatible = -1;
            cursor.GetInt64(1, &version);
            cursor.GetInt64(2, &compatible);
            // try_emplace keeps the first row read for a name, so a duplicate row changes nothing.
            m_records.try_emplace(
                std::u16string(name),
                Record{static_cast<int32_t>(version), static_cast<int32_t>(compatible), false});
        }
        if (!cursor.Next()) return Fail(u"cannot read " + m_name);
    }
    return true;
}

int32_t CTableVersionTable::GetVersion(std::u16string_view name, int32_t* pCode) const {
    return Lookup(name, pCode, &TableSchemaEntry::version, &Record::version);
}

int32_t CTableVersionTable::GetCompatibleVersion(std::u16string_view name, int32_t* pCode) const {
    return Lookup(name, pCode, &TableSchemaEntry::compatibleVersion, &Record::compatibleVersion);
}

// Serves both getters, the member pointers choosing the field. With 5 in the schema and 4 in the
// table, GetVersion returns 4 and sets *pCode to 5; -1 stands for an unknown entry, an absent row
// or a deleted one.
int32_t CTableVersionTable::Lookup(std::u16string_view name, int32_t* pCode,
                                   int32_t TableSchemaEntry::*schemaField,
                                   int32_t Record::*storedField) const {
    const TableSchemaEntry* entry = FindEntry(name);
    if (pCode) *pCode = entry ? entry->*schemaField : -1;
    const auto it = m_records.find(name);
    if (it == m_records.end() || it->second.removed) return -1;
    return it->second.*storedField;
}

// Asks the database itself, since Load leaves m_created false for a missing table and does not
// look at all when it has no names to read.
bool CTableVersionTable::EnsureTable() {
    if (m_created) return true;
    CSchemaSql sql(m_db);
    const int exists = sql.TableExists(m_name);
    if (exists < 0) return FailFrom(sql);
    if (exists == 0 && !sql.CreateTable(m_name, kVersionColumns))
        return Fail(u"cannot create " + m_name);
    m_created = true;
    return true;
}

bool CTableVersionTable::Run(CPreparedStatement* statement, const std::u16string& sql,
                             std::u16string_view name, const TableSchemaEntry* entry,
                             bool bindVersion, bool bindCompatible) {
    // The SQL is used only until the statement is prepared, so each statement object must stay
    // with one text. The parameter numbers are fixed, ?1 name, ?2 version, ?3 compatible version,
    // which lets an update bind ?3 without ?2.
    if (!statement->IsPrepared() && !statement->Prepare(m_db, sql)) {
        return Fail(u"cannot write " + m_name);
    }
    // Names are stored as SQLite measures them, without a trailing NUL.
    bool ok = statement->BindExactText(1, name);
    if (ok && bindVersion) ok = statement->BindInt32(2, entry->version);
    if (ok && bindCompatible) ok = statement->BindInt32(3, entry->compatibleVersion);
    if (!ok || !statement->ExecuteNonQuery()) return Fail(u"cannot write " + m_name);
    return true;
}

bool CTableVersionTable::Write(std::u16string_view name) {
    const TableSchemaEntry* entry = FindEntry(name);
    if (!entry) return false;
    // Tested before EnsureTable, so such an entry does not cause the table to be created.
    if (entry->flags & kTableVersionNotWritten) return true;
    if (!EnsureTable()) return false;
    auto it = m_records.find(name);
    if (entry->flags & kTableRemoved) {
        if (it == m_records.end() || it->second.removed) return true;
        if (!Run(&m_delete, u"DELETE FROM " + m_name + u" WHERE Name=?1", name, entry, false,
                 false)) {
            return false;
        }
        // Marked rather than erased, so a second Write of the same name finds it done and runs no
        // DELETE.
        it->second.removed = true;
        return true;
    }
    if (it == m_records.end()) {
        if (!Run(&m_insert,
                 u"INSERT INTO " + m_name + u"(Name,Version,CompatibleVersion) VALUES(?1,?2,?3)",
                 name, entry, true, true)) {
            return false;
        }
        m_records.emplace(std::u16string(name),
                          Record{entry->version, entry->compatibleVersion, false});
        return true;
    }
    Record& record = it->second;
    // Only what differs is written: a stored 4|0 against 5|0 updates Version alone, and equal
    // values run no statement, so a current file is not changed.
    const bool versionDiffers = record.version != entry->version;
    const bool compatibleDiffers = record.compatibleVersion != entry->compatibleVersion;
    bool ok = true;
    if (versionDiffers && compatibleDiffers) {
        ok = Run(&m_updateBoth,
                 u"UPDATE " + m_name + u" SET Version=?2,CompatibleVersion=?3 WHERE Name=?1", name,
                 entry, true, true);
    } else if (versionDiffers) {
        ok = Run(&m_updateVersion, u"UPDATE " + m_name + u" SET Version=?2 WHERE Name=?1", name,
                 entry, true, false);
    } else if (compatibleDiffers) {
        ok = Run(&m_updateCompatible,
                 u"UPDATE " + m_name + u" SET CompatibleVersion=?3 WHERE Name=?1", name, entry,
                 false, true);
    }
    if (!ok) return false;
    // Reached only after the update succeeded, so a failed one leaves the old values in the copy.
    record = Record{entry->version, entry->compatibleVersion, false};
    return true;
}

}  // namespace ZkTorvane
