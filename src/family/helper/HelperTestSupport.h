// Test-only: a kernel stand-in for the download helpers, a recorder of the
// callbacks that report progress before they complete, and the engine log read
// as names and arguments. Interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "family/helper/DownloadHelperOwner.h"
#include "foundation/command/CommandProcessor.h"
#include "platform/com/Com.h"
#include "testing/EngineControl.h"

namespace ZkTorvane {

class FakeDownloadHelperOwner : public IDownloadHelperOwner {
public:
    explicit FakeDownloadHelperOwner(CCommandProcessor* executor = nullptr)
        : m_executor(executor) {}
    CCommandProcessor* GetCommandExecutor() override { return m_executor; }
    void SetBtConfigurationFilePath(const std::u16string& path) override { btFolder = path; }
    std::u16string GetBtConfigurationFilePath() override { return btFolder; }
    void SetScheduledSeedingPeriod(uint32_t seconds) override { seedingPeriod = seconds; }
    uint32_t GetScheduledSeedingPeriod() override { return seedingPeriod; }
    void FireTorvanePropertyChanged(uint32_t id) override { firedIds.push_back(id); }

    std::u16string btFolder;
    uint32_t seedingPeriod = 0xFFFFFFFF;
    std::vector<uint32_t> firedIds;

private:
    CCommandProcessor* m_executor;
};

// A callback of the progress-then-Complete shape (IBtTaskImportCallback,
// IEmuleTaskImportCallback) that records what it hears, in order.
template <class Callback>
class ProgressRecorder : public Callback {
public:
    using Interfaces = os::InterfaceMap<Callback>;
    uint32_t progressCalls = 0;
    std::vector<HRESULT> completions;

    HRESULT Progress(os::IUnknown*, uint32_t) override {
        ++progressCalls;
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        completions.push_back(result);
        return S_OK;
    }

protected:
    virtual ~ProgressRecorder() = default;
};

// The engine's call log, one "name(arguments)" entry per call, oldest first.
inline std::vector<std::string> EngineLog(zk::testing::EngineControl& control) {
    std::vector<std::string> entries;
    for (uint32_t i = 0; i < control.te_ctl_log_size(); ++i) {
        char buffer[512] = {};
        control.te_ctl_log_entry(i, buffer, sizeof buffer);
        entries.emplace_back(buffer);
    }
    return entries;
}

}  // namespace ZkTorvane
