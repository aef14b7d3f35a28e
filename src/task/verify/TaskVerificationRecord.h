// The engine's task verification record built from an ITaskVerificationInfo, and
// its hand-over to the engine task of a file. The record and its data block are
// one allocation: the record's data offset points past the record's 406 bytes.
// Interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/KernelResults.h"
#include "task/verify/TaskVerificationInfoInterfaces.h"

namespace ZkTorvane {

// *pBlock = the record, followed by the data block when the info has data. The
// text goes as ANSI, at most its field's 260 bytes, without a terminator. Fails
// with the info's answer when it cannot be read. Interface thread.
[[nodiscard]] HRESULT BuildVerificationRecord(ITaskVerificationInfo* info,
                                              std::vector<uint8_t>* pBlock);

// Builds the record and passes it to set_task_verification_info: E_INVALIDARG for
// a null info; kVerificationWithoutEngineTask for NoEngineTask; S_OK when the
// engine answers 0, else E_FAIL. Interface thread.
[[nodiscard]] HRESULT SendTaskVerificationInfo(int32_t engineTaskId, uint32_t fileIndex,
                                               ITaskVerificationInfo* info);

}  // namespace ZkTorvane
