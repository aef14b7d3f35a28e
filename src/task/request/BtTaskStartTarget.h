// What the BitTorrent start request needs of a BitTorrent task beyond CTaskT;
// the BitTorrent task object implements it. Interface thread.
#pragma once

#include <cstdint>

namespace ZkTorvane {

// The temporary-file states a start hands the task: the engine could not tell,
// it holds the task's temporary file, it holds none.
constexpr uint32_t kBtTempFileUnknown = 0;
constexpr uint32_t kBtTempFilePresent = 1;
constexpr uint32_t kBtTempFileMissing = 2;
// The extra's seed-file copy state of a copy that failed.
constexpr uint32_t kBtSeedCopyFailed = 3;

class IBtTaskStartTarget {
public:
    virtual void SetTemporaryFileState(uint32_t state) = 0;
    // The BitTorrent extra's seed-file copy state.
    virtual uint32_t GetSeedFileCopyState() = 0;
    // True when every selected file is complete already.
    virtual bool AreSelectedFilesComplete() = 0;

protected:
    ~IBtTaskStartTarget() = default;
};

}  // namespace ZkTorvane
