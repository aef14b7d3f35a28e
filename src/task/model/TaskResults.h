// Result codes of the task core's interfaces (the kernel's own failure range).
#pragma once

#include "platform/Result.h"

namespace ZkTorvane {

// The status detail has no owner task, or the task object is not loaded.
constexpr HRESULT kTaskObjectNotLoaded = static_cast<HRESULT>(0x84000017);
// The task's status does not allow the operation.
constexpr HRESULT kNotAllowedInStatus = static_cast<HRESULT>(0x84000011);
// The id (CID, GCID) has not been received yet.
constexpr HRESULT kIdNotReceived = static_cast<HRESULT>(0x84000012);
// The file to move was not found.
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x8400002C);
// The target name exists already.
constexpr HRESULT kTargetNameExists = static_cast<HRESULT>(0x8400002D);
// The task has no task basic.
constexpr HRESULT kTaskWithoutBasic = static_cast<HRESULT>(0x84000010);
// The extra is not loaded.
constexpr HRESULT kExtraNotLoaded = static_cast<HRESULT>(0x84000018);
// The task's status forbids the operation.
constexpr HRESULT kRefusedInStatus = static_cast<HRESULT>(0x84000020);
// The task already waits to start.
constexpr HRESULT kAlreadyStartWaiting = static_cast<HRESULT>(0x84000030);
// The engine task is missing in a status that needs one.
constexpr HRESULT kNoEngineTaskForOperation = static_cast<HRESULT>(0x84000031);
// Stopping or waiting: a stop while the task is still starting, a start while
// it stops or waits with an engine task.
constexpr HRESULT kTaskStoppingOrWaiting = static_cast<HRESULT>(0x84000035);
// The engine task was created anew over an existing data file.
constexpr HRESULT kEngineTaskCreatedAnew = static_cast<HRESULT>(0x84000032);
// No buffer could be made for the engine's answer.
constexpr HRESULT kNoAnswerBuffer = static_cast<HRESULT>(0x84000013);
// An item index not below the list's count.
constexpr HRESULT kIndexOutOfRange = static_cast<HRESULT>(0x84010003);

}  // namespace ZkTorvane
