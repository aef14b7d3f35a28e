// Test-only: an owner double of the task file operator and an operator it owns.
// Header-only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "task/fileop/TaskFileOperator.h"

namespace ZkTorvane::testing {

constexpr int64_t kTaskId = 0x4000001;

// Answers the operator from public fields that a test may change between calls, and counts or
// lists what the operator reports. By default the file is selected and persistent but has no
// engine task and no executor, so engine calls and storage writes stay off until a test sets
// those.
class FakeOwner final : public ITaskFileOperatorOwner {
public:
    // The operator calls this only when its own count goes from 1 to 2, so ownerRefs does not
    // follow the number of references a test takes.
    void AddRefOwner() override { ++ownerRefs; }
    void ReleaseOwner() override {
        // Lowered before the hook runs, so onRelease sees the new count. The hook may even drop
        // the operator, which touches nothing of itself after this call.
        --ownerRefs;
        if (onRelease) onRelease();
    }
    uint32_t GetLogicFileIndex() override { return logicIndex; }
    // Signed on purpose of the interface: a negative index makes the operator's GetEngineTarget
    // fail, even with an engine task.
    int32_t GetFileIndex() override { return fileIndex; }
    uint64_t GetTaskId() override { return kTaskId; }
    int32_t GetEngineTaskId() override { return engineTask; }
    std::u16string GetFileName() override { return name; }
    CCommandProcessor* GetCommandExecutor() override { return executor; }
    bool IsPersistent() override { return persistent; }
    bool IsFileSelected() override { return selected; }
    bool IsFileActive() override { return true; }
    uint32_t GetTaskType() override { return taskType; }
    uint32_t GetTaskStatus() override { return status; }
    void FireRemoteTaskStatusChanged(CTaskFileOperator* fileOperator) override {
        EXPECT_NE(fileOperator, nullptr);
        ++remoteEvents;
    }
    HRESULT CountVipResourceUse(bool on) override {
        vipUse.push_back(on);
        return vipUseAnswer;
    }
    HRESULT GetTaskExtra(ITaskExtra**) override { return E_FAIL; }
    bool HasTaskMgr() override { return true; }
    bool SkipsBlockRefresh() override { return skipsBlockRefresh; }
    void SetGcid(const uint8_t* gcid) override { gcids.emplace_back(gcid, gcid + 20); }
    void FireHeadFirstStatusChanged(ITaskFileOperator4* fileOperator) override {
        EXPECT_NE(fileOperator, nullptr);
        ++headFirstEvents;
    }

    int ownerRefs = 0;
    std::function<void()> onRelease;
    uint32_t logicIndex = 0;
    int32_t fileIndex = 0;
    int32_t engineTask = NoEngineTask;
    std::u16string name = u"movie.mkv";
    CCommandProcessor* executor = nullptr;
    bool persistent = true;
    bool selected = true;
    uint32_t taskType = 1;
    uint32_t status = 5;
    int headFirstEvents = 0;
    int remoteEvents = 0;
    std::vector<bool> vipUse;
    // On S_FALSE a switch-off also discards the member resources in the engine. A failure code
    // here leaves the operator's switch as it was.
    HRESULT vipUseAnswer = S_FALSE;
    bool skipsBlockRefresh = false;
    std::vector<std::vector<uint8_t>> gcids;
};

// An operator of a fake owner; the owner's reference is dropped at the end.
struct OwnedOperator {
    // The destructor's body runs before the members are destroyed, so the owner is still whole
    // while the operator is released.
    FakeOwner owner;
    CTaskFileOperator* op = nullptr;
    OwnedOperator() { EXPECT_EQ(CTaskFileOperator::Create(&owner, &op), S_OK); }
    ~OwnedOperator() {
        // EXPECT does not stop a test, so op can still be null here after a failed Create.
        if (op) op->Release();
    }
};

}  // namespace ZkTorvane::testing
