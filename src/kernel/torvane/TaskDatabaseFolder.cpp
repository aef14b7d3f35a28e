#include "kernel/torvane/TaskDatabaseFolder.h"

#include <optional>
#include <vector>

#include "foundation/KernelResults.h"
#include "foundation/PathUtil.h"
#include "foundation/crypto/SecretSealer.h"
#include "platform/Environment.h"
#include "platform/base/LastError.h"
#include "platform/file/SecretFile.h"
#include "platform/file/SymbolicLink.h"
#include "platform/text/Text.h"
#include "storage/schema/ForeignDatabase.h"
#include "storage/sql/SqliteDatabase.h"
#include "storage/sql/StatementTable.h"

namespace ZkTorvane {

namespace {

constexpr char16_t kDatabaseName[] = u"TaskDb.dat";
constexpr char16_t kKeyFileName[] = u"TaskDb.key";
// Locked by the kernel that uses the folder, for as long as it does.
constexpr char16_t kLockFileName[] = u"TaskDb.lock";
// The host's sealing key file, used in place of the one beside the database.
constexpr char kKeyFileVariable[] = "TORVANE_KEY_FILE";

std::u16string WithSeparator(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'/') folder.push_back(u'/');
    return folder;
}

// False for a key file others may read, another user's, or one that is no
// regular file; a missing file (made at first start) or one that is no key
// (reported by the check, never replaced) is left to the sealer.
bool IsUsableKeyFile(const std::u16string& path) {
    std::vector<uint8_t> bytes;
    if (os::ReadSecretFile(path, CSecretSealer::kKeySize, &bytes)) return true;
    const uint32_t error = os::GetLastError();
    return error == os::kErrorFileNotFound || error == os::kErrorInvalidData;
}

}  // namespace

HRESULT CTaskDatabaseFolder::Open(const char16_t* folder, CTableVersionRegistry* statementSet) {
    ZK_ASSERT_THREAD(m_thread);
    std::u16string storagePath;
    if (folder && *folder) {
        storagePath = folder;
    } else {
        zk::win32::GetModuleFolder(&storagePath);
    }
    const std::u16string databasePath = WithSeparator(storagePath) + kDatabaseName;
    const std::optional<std::string> hostKey = os::GetEnvironmentVariable(kKeyFileVariable);
    const std::u16string keyFile = hostKey && !hostKey->empty()
                                       ? os::FromUtf8(*hostKey)
                                       : WithSeparator(storagePath) + kKeyFileName;
    // Checked before the file is opened: a key others may have read seals nothing.
    if (!IsUsableKeyFile(keyFile)) return kTaskDatabaseNotOpened;
    // SQLite follows a link, and would write (or, for a dangling one, make)
    // whatever file it names.
    if (os::IsSymbolicLink(databasePath)) return kTaskDatabaseNotOurs;
    // One kernel per folder, in this process or another: two would load the same
    // tasks and drive them into the same files. Held until Uninitialize.
    if (!m_lock.Lock(WithSeparator(storagePath) + kLockFileName))
        return os::GetLastError() == os::kErrorLockViolation ? kStorageFolderInUse
                                                             : kTaskDatabaseNotOpened;
    CSqliteDatabase db;
    if (!db.Open(databasePath)) {
        m_lock.Unlock();
        return kTaskDatabaseNotOpened;
    }
    // The schema check would add the kernel's tables to another program's file.
    if (IsForeignDatabase(db.GetHandle())) {
        db.Close();
        m_lock.Unlock();
        return kTaskDatabaseNotOurs;
    }
    m_path = std::move(storagePath);
    statementSet->Open(db.GetHandle(), true, StatementTable, SqlMacroTable);
    statementSet->GetSealer().SetKeyFile(keyFile);
    return S_OK;
}

void CTaskDatabaseFolder::Unlock() {
    ZK_ASSERT_THREAD(m_thread);
    m_lock.Unlock();
}

}  // namespace ZkTorvane
