// Test-only: doubles of the file operator as the play URL and VIP requests see
// it, over the shared request fixture. Header-only.
#pragma once

#include <cstdint>
#include <vector>

#include "task/RequestTestSupport.h"
#include "task/fileop/FileOperatorRequestTarget.h"
#include "task/vip/VipResourceStatus.h"

namespace ZkTorvane::testing {

// The engine task, file 0 and the status guard, as every double answers them.
template <class Target>
class CEngineTargetDouble : public Target {
public:
    using Interfaces = os::InterfaceMap<Target>;
    // One fresh double has no engine task, so requests that need one fail until a test sets
    // engineTask, usually from NewEngineTask().
    int32_t GetEngineTaskId() override { return engineTask; }
    uint32_t GetFileIndex() override { return 0; }
    // The guard needs both the switch and an engine task: with guard left true, a fresh double
    // still fails it.
    bool PassesStatusGuard() override { return guard && engineTask != NoEngineTask; }

    int32_t engineTask = NoEngineTask;
    bool guard = true;

protected:
    // Protected, so a test cannot delete through this type or declare a plain object of it;
    // doubles are created through os::ComObject.
    ~CEngineTargetDouble() = default;
};

class CPlayUrlTargetDouble : public CEngineTargetDouble<IPlayUrlTarget> {
public:
    uint64_t GetPlayId() override { return playId; }
    // Answers 1 even for an unchanged id, where the real operator answers 0, so a test should look
    // at playId rather than at this answer.
    int SetPlayId(uint64_t id) override {
        playId = id;
        return 1;
    }
    uint16_t GetSharedPlayPort() override { return port; }
    void SetSharedPlayPort(uint16_t value) override { port = value; }

    uint64_t playId = 0;
    // Kept per double, while the operator keeps one port for the whole process, so no port leaks
    // from one test into the next.
    uint16_t port = 0;

protected:
    ~CPlayUrlTargetDouble() = default;
};

class CVipTargetDouble : public CEngineTargetDouble<IVipResourceTarget> {
public:
    bool SkipsBlockRefresh() override { return skips; }
    uint32_t GetVipStatus() override { return status; }
    void SetVipStatus(uint32_t value) override { status = value; }
    uint32_t GetVipResourceCount() override { return count; }
    void SetVipResourceCount(uint32_t value) override { count = value; }
    bool HasVipResourceInfoList() override { return list != nullptr; }
    void SetVipResourceInfoList(IVipResourceInfoList* value) override {
        list = os::ComPtr<IVipResourceInfoList>(value);
    }
    // Copies the 20 bytes during the call, so the caller's buffer may go afterwards. Calls append,
    // which lets a test check their order and repeats.
    void SetAcceleratedGcid(const uint8_t* gcid) override { gcids.emplace_back(gcid, gcid + 20); }

    bool skips = false;
    uint32_t status = kNoVipStatus;
    uint32_t count = kInitialVipResourceCount;
    os::ComPtr<IVipResourceInfoList> list;
    std::vector<std::vector<uint8_t>> gcids;

protected:
    ~CVipTargetDouble() = default;
};

}  // namespace ZkTorvane::testing
