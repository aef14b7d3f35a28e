// CFileDeleteJob: deletes the targets a deferred task file remover collected, in
// order and by the deletion's mode, on a thread of its own, so that the interface thread never
// waits on the disk. Each delete stays inside its target's root: a link put below it since the
// collection refuses the delete. Owned by the command processor after submission.
#pragma once

#include <string>
#include <vector>

#include "platform/sync/ThreadChecker.h"
#include "task/file/FileThreadCommand.h"
#include "task/remove/RemovalPath.h"

namespace ZkTorvane {

inline constexpr os::GUID FileDeleteJobKind = os::MakeGuid("5B0D7E52-3C1A-4F7B-9E0C-2A6D8F41B7C3");

class CFileDeleteJob final : public CFileThreadCommand {
public:
    // mode: the deletion's, as zk::win32::DeleteFileBelow takes it.
    explicit CFileDeleteJob(int mode) : m_mode(mode) {}
    ~CFileDeleteJob() override;

    const os::GUID* GetTypeId() override { return &FileDeleteJobKind; }
    // Copies the targets into the job; they were checked when they were collected.
    // Interface thread, before submission.
    void SetFileList(const std::vector<RemovalTarget>& targets);
    const std::vector<RemovalTarget>& GetFileList() const { return m_targets; }
    int GetMode() const { return m_mode; }

protected:
    // Deletes each target by the mode; S_OK after the last, kJobStoppedEarly when the
    // stop event ended it before. Job thread.
    HRESULT Run() override;
    // Nobody waits for the deletes. Interface thread.
    void OnCompleted(HRESULT result) override;

private:
    const int m_mode;
    std::vector<RemovalTarget> m_targets;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
