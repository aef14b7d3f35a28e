// The task commands as ITaskOperations, which CTaskBasic drives: create,
// SetCallback, Prepare, Submit. The kernel's CreateOperation hands out what
// CreateTaskCommandOperation makes. Interface thread.
#pragma once

#include <memory>

#include "foundation/command/CommandProcessor.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

class CSecretSealer;
class CTaskBasic;
class IReDownloadFileRemoverFactory;
struct IStartedTaskLimits;
struct ITaskLoadReport;

// What the commands are given by the kernel; none is counted.
struct TaskCommandServices {
    CCommandProcessor* executor = nullptr;
    IReDownloadFileRemoverFactory* removers = nullptr;
    // The task manager's side of loading (families, registration, the loaded
    // tasks), the database's sealer and the started-task limits; the load and
    // start commands need all three.
    ITaskLoadReport* loads = nullptr;
    CSecretSealer* sealer = nullptr;
    IStartedTaskLimits* limits = nullptr;
};

// The operation of kind for basic.
// Interface thread.
std::unique_ptr<ITaskOperation> CreateTaskCommandOperation(TaskOperationKind kind,
                                                           CTaskBasic* basic,
                                                           const TaskOperationArgs& args,
                                                           const TaskCommandServices& services);

}  // namespace ZkTorvane
