// Computes the content id of a P2SP task's file on a job thread, when the engine
// did not give one, and hands it to the task on the interface thread. The
// processor owns the job and deletes it on the interface thread; it holds the
// task until then.
#pragma once

#include <cstdint>
#include <string>

#include "family/p2sp/ids/TaskCidGcidRequest.h"
#include "foundation/crypto/HashId20.h"
#include "platform/com/Com.h"
#include "task/file/FileThreadCommand.h"

namespace ZkTorvane {

inline constexpr os::GUID FileHashJobKind = os::MakeGuid("97B3EB8F-D796-4C85-825F-A3EAC6575F2E");

class CFileHashJob final : public CFileThreadCommand {
public:
    ~CFileHashJob() override;

    const os::GUID* GetTypeId() override { return &FileHashJobKind; }
    // 1 when the task has its CID already (nothing to do); else keeps the task
    // and its file path, marks the local hash outstanding and answers 0.
    // Interface thread.
    HRESULT SetTask(ITaskIdsOwner* task);

protected:
    // The id; kFileNotFound when no file is at the path, E_FAIL when it cannot
    // be hashed; kJobStoppedEarly when the stop event was set. Job thread.
    HRESULT Run() override;
    // The task takes the id, or hears that its file is missing; the outstanding
    // mark is cleared whatever the result. Interface thread.
    void OnCompleted(HRESULT result) override;

private:
    os::ComPtr<ITaskIdsOwner> m_task;
    // Set before the thread starts; m_hash written by the thread, read after it.
    std::u16string m_path;
    CHashId20 m_hash;
    os::ThreadChecker m_interfaceThread;
};

}  // namespace ZkTorvane
