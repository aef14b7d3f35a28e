// CTaskDatabaseFolder: the kernel's storage folder. It checks the folder's
// TaskDb.dat and sealing key before anything is opened, holds the folder's lock
// file from the opening to the closing (one kernel per folder, in this process
// or another) and hands the opened file to the statement set. Owned by the
// kernel object; interface thread.
#pragma once

#include <string>

#include "platform/file/FileLock.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/schema/TableVersionRegistry.h"

namespace ZkTorvane {

class CTaskDatabaseFolder final {
public:
    CTaskDatabaseFolder() = default;
    CTaskDatabaseFolder(const CTaskDatabaseFolder&) = delete;
    CTaskDatabaseFolder& operator=(const CTaskDatabaseFolder&) = delete;

    // Locks the folder (the module folder when null or empty) and opens its
    // TaskDb.dat into statementSet with its sealing key: S_OK;
    // kStorageFolderInUse while another kernel holds the folder;
    // kTaskDatabaseNotOurs for a TaskDb.dat that is a link or another
    // program's database; kTaskDatabaseNotOpened when the folder, the file or
    // the key file cannot be used. A refusal leaves the path, the lock and the
    // files as they were. Interface thread.
    [[nodiscard]] HRESULT Open(const char16_t* folder, CTableVersionRegistry* statementSet);
    // Lets the folder's lock go, once its file is closed. Interface thread.
    void Unlock();
    // The folder last opened, as given (empty before the first). Interface thread.
    const std::u16string& GetPath() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_path;
    }

private:
    std::u16string m_path GUARDED_BY(m_thread);
    os::FileLock m_lock GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
