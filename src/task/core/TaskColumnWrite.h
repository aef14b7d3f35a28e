// The families' column writes: one task storage command of class Command,
// filled by build, handed to the executor (where a queued command of the same
// task may absorb it). Interface thread.
#pragma once

#include <memory>

#include "foundation/command/CommandProcessor.h"
#include "storage/task/TaskStorageCommand.h"

namespace ZkTorvane {

// S_OK when the executor took the command (also absorbed); the builder's or
// the executor's failure otherwise, and nothing queued. E_FAIL without an executor.
template <class Command, class Build>
HRESULT SubmitTaskCommand(CCommandProcessor* executor, std::unique_ptr<Command> command,
                          Build build) {
    if (!executor) return E_FAIL;
    HRESULT hr = build(*command);
    if (FAILED(hr)) return hr;
    hr = executor->Submit(std::move(command));
    return (FAILED(hr) && hr != E_PENDING) ? hr : S_OK;
}

// The family's plain column writes still run, absorbed, while the executor stops.
template <class Build>
HRESULT SubmitTaskUpdate(CCommandProcessor* executor, Build build) {
    return SubmitTaskCommand(executor, std::make_unique<CTaskUpdateCommand>(0), build);
}

}  // namespace ZkTorvane
