// The thread-command layer of the file jobs (copy, move, check, hash, delete): a
// CThreadCommand whose jobs stop and wait for their thread before their own data
// goes. The processor owns a job; it is deleted on the interface thread.
#pragma once

#include "foundation/command/ThreadCommand.h"
#include "platform/Result.h"

namespace ZkTorvane {

// The answer of a job whose stop event or cancel flag ended it before its last item.
constexpr HRESULT kJobStoppedEarly = static_cast<HRESULT>(0x84000036);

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
