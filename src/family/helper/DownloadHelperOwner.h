// What the download helpers and the side objects they make need of the kernel:
// its command executor, the task manager's BitTorrent settings and the kernel's
// property event. The kernel sets itself as each helper's owner and clears it
// before it goes; it is not counted. Interface thread.
#pragma once

#include <cstdint>
#include <string>

namespace ZkTorvane {

class CCommandProcessor;

class IDownloadHelperOwner {
public:
    // The executor side objects submit to; null once the kernel has none.
    virtual CCommandProcessor* GetCommandExecutor() = 0;
    // The task manager's BitTorrent configuration folder (empty at start).
    virtual void SetBtConfigurationFilePath(const std::u16string& path) = 0;
    virtual std::u16string GetBtConfigurationFilePath() = 0;
    // The task manager's scheduled seeding period in seconds (0xFFFFFFFF at start).
    virtual void SetScheduledSeedingPeriod(uint32_t seconds) = 0;
    virtual uint32_t GetScheduledSeedingPeriod() = 0;
    // Fires the kernel's PropertyChanged with the property id.
    virtual void FireTorvanePropertyChanged(uint32_t id) = 0;

protected:
    ~IDownloadHelperOwner() = default;
};

}  // namespace ZkTorvane
