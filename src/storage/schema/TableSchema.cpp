/*
 * Brings one schema entry's table into line with the program and then records its version. Check
 * is the fixed sequence: EnsureExists, a comparison of versions, OnCodeNewer for an older file,
 * Upgrade, and the write to "Module". The generic class fills these steps with CSchemaSql calls,
 * and the marker class reduces them to the version write. Each step makes its own CSchemaSql, so
 * its error text must be handed to the manager's Fail before the step returns.
 */
#include "storage/schema/TableSchema.h"

#include <string>

#include "storage/schema/SchemaManager.h"
#include "storage/schema/SchemaSql.h"
#include "storage/schema/TableVersionTable.h"

namespace ZkTorvane {

// Take a program at version 5. A stored 4 goes through OnCodeNewer. A stored 7 with compatible
// version 5 is used in place, as 5 is not below 5. A stored 7 with compatible version 6 sets
// m_numbered, and Upgrade turns to a table of its own.
bool CTableSchema::Check() {
    bool existed = true;
    bool write = false;
    if (!EnsureExists(&existed, &write)) return false;
    if (existed) {
        CTableVersionTable& versions = m_manager->GetVersionTable();
        int32_t code = -1;
        const int32_t stored = versions.GetVersion(m_entry->name, &code);
        bool rebuild = false;
        if (code > stored) {
            write = true;
            if (!OnCodeNewer(&existed, &write, &rebuild)) return false;
        } else if (code < versions.GetCompatibleVersion(m_entry->name, nullptr)) {
            // Written by a program whose data this one cannot read: leave it alone.
            rebuild = true;
            m_numbered = true;
        }
        if (!Upgrade(rebuild, &write)) return false;
    }
    // write stays false on the numbered path, so the "Module" row keeps the newer program's
    // version.
    if (!write) return true;
    if (m_manager->GetVersionTable().Write(m_entry->name)) return true;
    return m_manager->Fail(m_manager->GetVersionTable().GetError());
}

namespace {

// The check of an entry that has a real table; Columns() needs the non-null column list that its
// factory tests for.
class CGenericTableSchema final : public CTableSchema {
public:
    using CTableSchema::CTableSchema;

protected:
    bool EnsureExists(bool* pExisted, bool* pWrite) override {
        CSchemaSql sql(m_manager->GetDatabase());
        const int exists = sql.TableExists(m_entry->name);
        if (exists < 0) return m_manager->Fail(sql.GetError());
        // The caller's defaults, existed true and write false, already describe this case.
        if (exists > 0) return true;
        if (!Create(&sql, m_entry->name)) return false;
        *pExisted = false;
        *pWrite = true;
        return true;
    }

    // Damage is ruled out before the first ALTER, so a refused table has not been altered by this
    // step.
    bool OnCodeNewer(bool*, bool*, bool* pRebuild) override {
        CSchemaSql sql(m_manager->GetDatabase());
        DeclaredColumns declared;
        if (!sql.ReadColumns(m_entry->name, &declared)) return m_manager->Fail(sql.GetError());
        if (!RefuseDamaged(m_entry->name, declared)) return false;
        // A failed ALTER asks for the copying migration, which keeps every row.
        if (!sql.AddMissingColumns(m_entry->name, Columns(), declared)) *pRebuild = true;
        return true;
    }

    bool Upgrade(bool rebuild, bool* pWrite) override {
        CSchemaSql sql(m_manager->GetDatabase());
        std::u16string target = m_entry->name;
        // Tested before rebuild, which Check sets along with it; otherwise the newer program's
        // table would be migrated. The suffix is this program's version, so TaskBase at version 5
        // becomes TaskBase5.
        if (m_numbered) {
            const std::string version = std::to_string(m_entry->version);
            target.append(version.begin(), version.end());
            m_manager->AddNumberedName(m_entry->name);
            const int exists = sql.TableExists(target);
            if (exists < 0) return m_manager->Fail(sql.GetError());
            // The numbered table holds this program's own rows from earlier runs.
            if (exists == 0) return Create(&sql, target);
            return Conform(&sql, target);
        }
        DeclaredColumns declared;
        if (!sql.ReadColumns(target, &declared)) return m_manager->Fail(sql.GetError());
        // Reached even when the versions agree, so a table whose columns differ from its recorded
        // version is still brought into line.
        if (!rebuild && CSchemaSql::ColumnsMatch(Columns(), declared)) return true;
        *pWrite = true;
        if (rebuild) return MigrateAndVerify(&sql, target);
        return Conform(&sql, target);
    }

private:
    const TableColumn* Columns() const { return m_entry->info->columns; }

    // Reads the new table back and compares it, so success means the columns are in the file as
    // the schema has them.
    bool Create(CSchemaSql* sql, const std::u16string& target) {
        DeclaredColumns declared;
        if (!sql->CreateTable(target, Columns()) || !sql->CreateIndex(target, Columns()) ||
            !sql->ReadColumns(target, &declared)) {
            return m_manager->Fail(sql->GetError());
        }
        if (!CSchemaSql::ColumnsMatch(Columns(), declared)) {
            return m_manager->Fail(target + u": created columns do not match");
        }
        return true;
    }

    // False, failing the check, when the file's columns look damaged: the file
    // is refused rather than repaired around the damage.
    bool RefuseDamaged(const std::u16string& target, const DeclaredColumns& declared) {
        const std::u16string damage = CSchemaSql::FindDamage(Columns(), declared);
        if (damage.empty()) return true;
        return m_manager->Fail(target + u": " + damage + u": the stored schema is damaged");
    }

    // Adds missing columns; when declared types still differ, migrates.
    bool Conform(CSchemaSql* sql, const std::u16string& target) {
        DeclaredColumns declared;
        if (!sql->ReadColumns(target, &declared)) return m_manager->Fail(sql->GetError());
        if (CSchemaSql::ColumnsMatch(Columns(), declared)) return true;
        if (!RefuseDamaged(target, declared)) return false;
        // The second read replaces the snapshot, which no longer fits once columns were added. An
        // ALTER that fails is not reported; the migration takes over.
        if (!sql->AddMissingColumns(target, Columns(), declared) ||
            !sql->ReadColumns(target, &declared)) {
            return MigrateAndVerify(sql, target);
        }
        // Adding columns cannot change a declared type, so a column stored as INTEGER where the
        // schema says INT still differs here and needs the copy.
        if (CSchemaSql::ColumnsMatch(Columns(), declared)) return true;
        return MigrateAndVerify(sql, target);
    }

    // Reads the columns afresh (an ALTER may have added some) and migrates.
    bool MigrateAndVerify(CSchemaSql* sql, const std::u16string& target) {
        DeclaredColumns declared;
        if (!sql->ReadColumns(target, &declared)) return m_manager->Fail(sql->GetError());
        // Reads again after the migration, since the comparison below must see the new table and
        // not the old columns.
        if (!sql->Migrate(target, Columns(), declared) || !sql->ReadColumns(target, &declared)) {
            return m_manager->Fail(sql->GetError());
        }
        if (!CSchemaSql::ColumnsMatch(Columns(), declared)) {
            return m_manager->Fail(target + u": migrated columns do not match");
        }
        return true;
    }
};

// Reporting the entry as not existing makes Check skip the version comparison and go straight to
// writing the "Module" row; the other two steps are then not called.
class CVersionMarkerSchema final : public CTableSchema {
public:
    using CTableSchema::CTableSchema;

protected:
    bool EnsureExists(bool* pExisted, bool* pWrite) override {
        *pExisted = false;
        *pWrite = true;
        return true;
    }
    bool OnCodeNewer(bool*, bool*, bool*) override { return true; }
    bool Upgrade(bool, bool*) override { return true; }
};

}  // namespace

std::unique_ptr<CTableSchema> CreateGenericTableSchema(CSchemaManager* manager,
                                                       const TableSchemaEntry* entry) {
    // A null result makes Init leave the entry out, so Columns() is never used without a list.
    if (!entry || !entry->info || !entry->info->columns) return nullptr;
    return std::make_unique<CGenericTableSchema>(manager, entry);
}

std::unique_ptr<CTableSchema> CreateVersionMarkerSchema(CSchemaManager* manager,
                                                        const TableSchemaEntry* entry) {
    // No test for columns here, as a marker's entry has none; the entry itself must not be null,
    // since Check reads its name.
    return std::make_unique<CVersionMarkerSchema>(manager, entry);
}

}  // namespace ZkTorvane
