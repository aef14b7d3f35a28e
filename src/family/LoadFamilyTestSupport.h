// Test-only load report of one family: the task manager's side of a load in
// which the rows of one task type load through that family. Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace ZkTorvane
