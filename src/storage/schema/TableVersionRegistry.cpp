#include "storage/schema/TableVersionRegistry.h"

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "storage/schema/SchemaManager.h"
#include "storage/schema/SchemaSql.h"
#include "storage/sql/SqliteDatabase.h"

namespace ZkTorvane {

bool CTableVersionRegistry::Fail(std::u16string text) {
    m_schemaFailed = true;
    m_failure = std::move(text);
    os::DebugOutput(u"CTableVersionRegistry::Load : schema check failed: " + m_failure);
    return false;
}

bool CTableVersionRegistry::Busy(const std::u16string& text) {
    NoteVerifyBusy();
    os::DebugOutput(u"CTableVersionRegistry::Load : " + text +
                    u"; another connection holds the file's lock, checked again later");
    return false;
}

namespace {

// The tables the check placed under numbered names, each with its SQL name.
std::vector<std::pair<std::u16string, std::u16string>> NumberedNames(
    const CSchemaManager& manager) {
    std::vector<std::pair<std::u16string, std::u16string>> names;
    for (const std::u16string& name : manager.GetNumberedNames()) {
        for (const TableSchemaEntry* e = TableSchemaList; e->name; ++e) {
            if (name != e->name) continue;
            const std::string version = std::to_string(e->version);
            names.emplace_back(name, name + std::u16string(version.begin(), version.end()));
        }
    }
    return names;
}

std::u16string_view SqlNameOf(const std::vector<std::pair<std::u16string, std::u16string>>& names,
                              std::u16string_view table) {
    for (const auto& [name, sqlName] : names) {
        if (name == table) return sqlName;
    }
    return table;
}

// The rollback journal beside the database file; empty for a database without a file.
std::u16string JournalOf(sqlite3* handle) {
    const char* file = sqlite3_db_filename(handle, "main");
    if (!file || !*file) return {};
    return os::FromUtf8(file) + u"-journal";
}

}  // namespace

bool CTableVersionRegistry::Load() {
    // One check per opened file: what an earlier file's check found does not carry over.
    m_schemaFailed = false;
    m_failure.clear();
    sqlite3* handle = GetHandle();
    if (!handle) return Fail(u"no database is open");
    // A file we cannot write would pass a check that needs no change and then
    // fail every storage command; say so at once instead.
    if (sqlite3_db_readonly(handle, "main") == 1) return Fail(u"the database file is read-only");
    // A damaged file is refused before anything is written: repairing what looks
    // like an older schema would write into the damage.
    CSchemaSql integrity(handle);
    if (!integrity.QuickCheck()) {
        if (IsLockHeldElsewhere(sqlite3_extended_errcode(handle)))
            return Busy(u"cannot read the file: " + integrity.GetError());
        return Fail(u"the database file is damaged: " + integrity.GetError());
    }
    CSqliteDatabase db(handle);
    const bool outermost = !db.InTransaction();
    // The probe and the check write through the journal, which the persistent
    // journal mode keeps: a refused file gets no journal it did not have. Only
    // once no transaction is open, when the journal holds nothing to roll back.
    const std::u16string journal = JournalOf(handle);
    const bool journalExisted = journal.empty() || os::FileExists(journal);
    const auto refuse = [&](std::u16string text, int result = SQLITE_OK) {
        if (IsLockHeldElsewhere(result)) return Busy(text);
        if (!journalExisted && !db.InTransaction()) (void)os::DeleteFile(journal);
        return Fail(std::move(text));
    };
    // A check that needs no change writes nothing: without this the first
    // storage command would be the one to find that the folder refuses writes.
    if (outermost && !db.ProbeWrite())
        return refuse(u"the database file cannot be written: " + db.GetLastResultText(),
                      db.GetLastResult());
    if (!db.Exec(u"SAVEPOINT SchemaCheck")) {
        return refuse(u"cannot begin the schema check: " + db.GetLastErrorText(),
                      db.GetLastResult());
    }
    CSchemaManager manager(TableSchemaList, handle, kVersionTableName);
    bool ok = manager.Init() && manager.CheckAll();
    std::u16string failure = manager.GetFailure();
    // What stopped the check: a lock held elsewhere is retried, not refused.
    int result = ok ? SQLITE_OK : sqlite3_extended_errcode(handle);
    const std::vector<std::pair<std::u16string, std::u16string>> names = NumberedNames(manager);
    // The lookup indexes, also on a file made before they were: a missing one
    // slows its lookups down and refuses nothing.
    for (const LookupIndex* index = LookupIndexList; ok && index->table; ++index) {
        CSchemaSql sql(handle);
        if (!sql.CreateLookupIndex(SqlNameOf(names, index->table), index->column))
            os::DebugOutput(u"CTableVersionRegistry::Load : " + sql.GetError());
    }
    // Inside the check's savepoint: a refused file keeps no change the check made.
    if (ok) {
        // Each view's order query of the category load filters TaskBase by
        // CategoryId; the schema's own index starts with TaskId, so without this
        // one every view scans the table. An index changes no stored row.
        std::u16string index = u"CREATE INDEX IF NOT EXISTS TaskBaseCategoryIndex ON ";
        index.append(SqlNameOf(names, u"TaskBase")).append(u"(CategoryId)");
        if (!db.Exec(index)) {
            ok = false;
            result = db.GetLastResult();
            failure = u"cannot index TaskBase by CategoryId: " + db.GetLastErrorText();
        }
    }
    if (ok) {
        const HRESULT key =
            CheckSecretKey({SqlNameOf(names, u"TaskBase"), SqlNameOf(names, u"P2spTask"),
                            SqlNameOf(names, u"Category")});
        if (FAILED(key)) {
            ok = false;
            if (key != kSecretKeyRefused) result = sqlite3_extended_errcode(handle);
            failure = key == kSecretKeyRefused
                          ? u"the sealed values do not open under the key at hand (another key, "
                            u"or the key file is missing or not a key)"
                          : u"cannot read the sealed values: " + db.GetLastErrorText();
        }
    }
    if (!db.EndSavepoint("SchemaCheck", outermost, ok) && ok) {
        ok = false;
        result = db.GetLastResult();
        failure = u"cannot commit the schema check: " + db.GetLastResultText();
    }
    if (!ok)
        return refuse(failure.empty() ? std::u16string(u"schema check failed") : failure, result);
    for (const auto& [name, sqlName] : names) SetTableName(name, sqlName);
    if (GetKeyResult() == kSecretUnavailable)
        os::DebugOutput(
            u"CTableVersionRegistry::Load : the key file is not a usable key (its "
            u"size, owner or mode); no secret can be stored until it is replaced");
    return true;
}

}  // namespace ZkTorvane
