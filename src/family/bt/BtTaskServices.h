// What a BitTorrent task needs of its task manager beyond the common task
// services (the executor, the "MaxTaskId" store and the common events come
// through ITaskManagerServices): the torrent folder, the storage transaction of
// a refresh, the scheduled seeding period and the BitTorrent event lists. The
// task manager implements it beside ITaskManagerServices; a task keeps both as
// its owner. Interface thread; the task manager outlives its tasks.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Com.h"

namespace ZkTorvane {

class ITaskManagerServices;
struct IBtFile;
struct IStorageTransaction;
struct IBtTask;
struct IBtTaskStatusDetail;

// Events of the BtTask list fired with the task alone.
enum class BtTaskEvent {
    TrackerUrlChanged,
    DisplayNameChanged,
    SeedingFailed,
    DownloadFileChanged,
    SeedFileCopied,
};
// Events of the BtFile list.
enum class BtFileEvent {
    DownloadChanged,
    P2spTransferingChanged,
    StatusChanged,
    CidGcidReceived,
};
// ExtraPropertyChanged ids of the BtTask list.
constexpr uint32_t kBtExtraPropertySeedUrl = 0;
constexpr uint32_t kBtExtraPropertyDownloadFileOrder = 1;
constexpr uint32_t kBtExtraPropertyPlayDispatchOrder = 2;

class IBtTaskServices {
public:
    // The folder torrents are copied to (empty for none), for the task insert.
    virtual std::u16string GetBtConfigurationFolder() = 0;
    // A new storage transaction (not begun), or null when none can be made.
    virtual os::ComPtr<IStorageTransaction> CreateStorageTransaction() = 0;
    // Seconds a finished task seeds (0xFFFFFFFF until the host sets one).
    virtual uint32_t GetScheduledSeedingPeriod() = 0;
    virtual void FireBtTaskEvent(BtTaskEvent event, IBtTask* task) = 0;
    virtual void FireBtExtraPropertyChanged(IBtTask* task, uint32_t property) = 0;
    virtual void FireBtFileEvent(BtFileEvent event, IBtFile* file) = 0;
    // StatusDetailChanged on the BitTorrent list.
    virtual void FireBtStatusDetailChanged(IBtTaskStatusDetail* detail, uint32_t mask) = 0;

protected:
    ~IBtTaskServices() = default;
};

// A BitTorrent task's owner: the common services and the family's. Without
// the family's a task fires no BitTorrent event, opens no transaction, copies no
// torrent and seeds without a scheduled period.
struct CBtTaskOwner {
    ITaskManagerServices* manager = nullptr;
    IBtTaskServices* bt = nullptr;
};

}  // namespace ZkTorvane
