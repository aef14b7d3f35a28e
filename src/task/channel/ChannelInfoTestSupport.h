// Test-only: a channel information whose family part gives every tracked
// detail the size the test sets.
#pragma once

#include "platform/Clock.h"
#include "task/channel/TaskChannelInfo.h"

namespace ZkTorvane {

class CTestChannelInfo : public CTaskChannelInfo {
public:
    explicit CTestChannelInfo(ITask* task) : CTaskChannelInfo(task) {}
    void RefreshChannelDetail(CTaskChannelDetail* detail) override {
        detail->UpdateDownloadSize(detailSize, os::TickCount());
    }
    uint64_t detailSize = CTaskChannelDetail::kSizeNotSet;
};

inline os::ComPtr<CTestChannelInfo> MakeTestChannelInfo(ITask* task = nullptr) {
    return os::ComObject<CTestChannelInfo>::Create(task);
}

}  // namespace ZkTorvane
