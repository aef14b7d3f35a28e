// An extra as the loader's rows fill it: the face the common extra gives the
// task loader and its families. Interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "task/model/TaskExtraCore.h"
#include "task/record/TaskBlobDecoders.h"

namespace ZkTorvane {

// An extra as the detail columns fill it; the common fields go straight into
// GetCore()->GetExtraRecord().
struct ILoadedExtra {
    virtual ITaskExtraCore* GetCore() = 0;
    // The five channel totals of BlockInfo, each as the current and saved size.
    virtual void LoadChannelSizes(const std::array<uint64_t, kDownloadChannelCount>& sizes) = 0;
    virtual void SetBlocks(std::vector<CLoadedBlock> blocks) = 0;
    // A serialised proxy record for every kind bit of kindMask; false when the
    // record does not deserialise, which ends the Proxy walk.
    virtual bool SetProxyRecord(uint32_t kindMask, std::span<const uint8_t> record) = 0;
    // The sealed Proxy column did not open (a damaged value): the extra keeps
    // no proxy of it and must never write the column from what it holds.
    virtual void MarkProxyColumnUnopened() = 0;
    // UserData: the exact bytes into the extra's data object.
    virtual void LoadUserData(std::span<const uint8_t> bytes) = 0;

protected:
    ~ILoadedExtra() = default;
};

}  // namespace ZkTorvane
