// The thread-command layer of the file jobs (copy, move, check, hash, delete): a
// CThreadCommand whose jobs stop and wait for their thread before their own data
// goes. The processor owns a job; it is deleted on the interface thread.
#pragma once

#include "foundation/KernelResults.h"
#include "foundation/command/ThreadCommand.h"

namespace ZkTorvane {

class CFileThreadCommand : public CThreadCommand {
protected:
    // A job's members are destroyed before the base destructor stops the thread,
    // so every job's destructor calls this first: the thread never sees them go.
    // Interface thread.
    void StopAndWait() {
        RequestStop();
        WaitForThread(os::kInfinite);
    }
};

}  // namespace ZkTorvane
