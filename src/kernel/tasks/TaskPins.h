// CTaskPins: the tasks whose data files are in use, each with a pin count and
// the files to delete once the last pin goes. An entry holds one reference on
// its basic. Owned by the task manager; interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "task/basic/TaskBasic.h"
#include "task/remove/FileDeleteJob.h"

namespace ZkTorvane {

class CTaskPins final {
public:
    CTaskPins() = default;
    CTaskPins(const CTaskPins&) = delete;
    CTaskPins& operator=(const CTaskPins&) = delete;

    // Adds a pin to basic (REQUIRES: non-null). Interface thread.
    void Pin(CTaskBasic* basic);
    // Takes a pin off basic: false when it had none. When the last goes, the
    // entry goes and *pJob holds the deletion of its pending files (also for
    // none), for the caller to submit; else *pJob is null. Interface thread.
    bool Unpin(CTaskBasic* basic, std::unique_ptr<CFileDeleteJob>* pJob);
    // basic's pin count, 0 without an entry. Interface thread.
    int32_t GetPinCount(CTaskBasic* basic) const;
    // Replaces the files to delete after the last pin and the mode they go by
    // (zk::win32::DeleteFileBelow's): false without an entry. Interface thread.
    bool SetPendingFileDeletion(CTaskBasic* basic, const std::vector<RemovalTarget>& files,
                                int mode);
    // Drops every entry without deleting its files. Interface thread.
    void Clear();

private:
    struct Entry {
        os::ComPtr<CTaskBasic> basic;
        int32_t count = 0;
        std::vector<RemovalTarget> files;
        int mode = 0;
    };

    std::map<CTaskBasic*, Entry> m_entries GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
