// The file operator's interfaces for the video head-first mode and the download
// position. The operator (CTaskFileOperator) is the per-file control object of a
// task: the task-level one of an eD2k or P2SP task, or one per BitTorrent file.
// Interface thread.
#pragma once

#include <cstdint>

#include "platform/Com.h"

namespace ZkTorvane {

struct ITaskFileOperator4 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("EDA69C69-0441-45BF-ABBD-8E93CEE94B33");

    // Stores the time (-1 = none), applies it to the engine task and, when it
    // changed, stores it with the task. Always S_OK.
    virtual HRESULT SetDownloadVideoFileTime(int32_t time) = 0;
    // The engine's last head-first status (0 until one came); E_INVALIDARG for null.
    virtual HRESULT GetHeadFirstStatus(uint32_t* pStatus) = 0;
    // The file's position in its task (0 for a task-level operator); E_INVALIDARG for null.
    virtual HRESULT GetLogicFileIndex(uint32_t* pIndex) = 0;

protected:
    ~ITaskFileOperator4() = default;
};

struct ITaskFileOperator6 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("C070ED2E-317B-4AED-BE62-C94EDC31FD41");

    // The byte position the engine should download from next (all ones = none);
    // a new value is sent once, at the next refresh of a running task. S_OK.
    virtual HRESULT SetDownloadPosition(uint64_t position) = 0;

protected:
    ~ITaskFileOperator6() = default;
};

}  // namespace ZkTorvane
