// The task commands as ITaskOperations, which CTaskBasic drives: create,
// SetCallback, Prepare, Submit. The kernel's CreateOperation hands out what
// CreateTaskCommandOperation makes. Interface thread.
#pragma once

#include <memory>

#include "foundation/CommandProcessor.h"
#include "task/TaskServices.h"

namespace ZkTorvane {

class CTaskBasic;
class IReDownloadFileRemoverFactory;

// What the commands are given by the kernel; neither is counted.
struct TaskCommandServices {
    CCommandProcessor* executor = nullptr;
    IReDownloadFileRemoverFactory* removers = nullptr;
};

// The operation of kind for basic; null for a kind this layer does not build yet.
// Interface thread.
std::unique_ptr<ITaskOperation> CreateTaskCommandOperation(TaskOperationKind kind,
                                                           CTaskBasic* basic,
                                                           const TaskOperationArgs& args,
                                                           const TaskCommandServices& services);

}  // namespace ZkTorvane
