// Test-only helpers of the family load tests: the task manager's side of a
// load in which the rows of one task type load through that family, and the
// check of a loaded file operator's values. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "task/fileop/TaskFileOperator.h"
#include "task/load/TaskLoadFamily.h"

namespace ZkTorvane {

// Every report is logged ("register", "loaded", "failed").
class CFamilyLoadReport final : public ITaskLoadReport {
public:
    CFamilyLoadReport(uint32_t type, ITaskLoadFamily* family) : m_type(type), m_family(family) {}
    ITaskLoadFamily* GetLoadFamily(uint32_t type) override {
        return type == m_type ? m_family : nullptr;
    }
    void RegisterTask(CTaskBasic*) override { log.push_back("register"); }
    void OnTaskLoaded(CTaskBasic*) override {
        log.push_back("loaded");
        ++loaded;
    }
    void OnTaskLoadFailed(CTaskBasic*, HRESULT) override { log.push_back("failed"); }
    void OnNothingToLoad(HRESULT) override {}
    void OnLoadCompleted(HRESULT) override {}

    std::vector<std::string> log;
    int loaded = 0;

private:
    uint32_t m_type;
    ITaskLoadFamily* m_family;
};

// What a loaded operator holds: the head-first time and status, and the byte
// count of each resource type listed.
struct LoadedOperatorValues {
    int32_t headFirstTime = -1;
    uint32_t headFirstStatus = 0;
    std::vector<std::pair<uint32_t, uint64_t>> bytes;
};

inline void ExpectLoadedOperator(CTaskFileOperator* fileOperator,
                                 const LoadedOperatorValues& expected) {
    ASSERT_NE(fileOperator, nullptr);
    EXPECT_EQ(fileOperator->GetVideoHeadFirstTime(), expected.headFirstTime);
    uint32_t status = 0;
    EXPECT_EQ(fileOperator->GetHeadFirstStatus(&status), S_OK);
    EXPECT_EQ(status, expected.headFirstStatus);
    for (const auto& [type, count] : expected.bytes) {
        uint64_t bytes = 0;
        EXPECT_EQ(fileOperator->GetResourceDownloadSize(type, &bytes), S_OK) << type;
        EXPECT_EQ(bytes, count) << type;
    }
}

}  // namespace ZkTorvane
