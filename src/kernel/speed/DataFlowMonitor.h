// CDataFlowMonitor turns the engine's byte counters and the tasks' received bytes
// into the kernel's bandwidth and flow figures: the counters of the current
// engine run, the totals of earlier runs, and three speed samplers (download,
// upload, and the third counter beyond the upload one). The kernel object owns it
// for its whole life. Interface thread.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/SpeedSampler.h"
#include "platform/base/Result.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CGlobalStatusRecord;

class CDataFlowMonitor {
public:
    // Change bits of Update.
    static constexpr uint32_t kDownloadBytesChanged = 1;
    static constexpr uint32_t kTaskBytesChanged = 2;
    static constexpr uint32_t kThirdBytesChanged = 4;
    static constexpr uint32_t kUploadBytesChanged = 8;
    static constexpr uint32_t kDownloadSpeedChanged = 16;
    static constexpr uint32_t kUploadSpeedChanged = 32;
    static constexpr uint32_t kThirdSpeedChanged = 64;
    // Sampler and bandwidth kinds.
    static constexpr uint32_t kDownload = 0;
    static constexpr uint32_t kUpload = 1;
    static constexpr uint32_t kThird = 2;

    CDataFlowMonitor() = default;
    CDataFlowMonitor(const CDataFlowMonitor&) = delete;
    CDataFlowMonitor& operator=(const CDataFlowMonitor&) = delete;

    // Takes the record's byte counters and taskSum (the received bytes of the tasks
    // in use) and feeds the samplers at the record's engine tick; answers the change
    // bits. 0 and nothing changes without a record whose byte counters may be read.
    // Interface thread.
    uint32_t Update(const CGlobalStatusRecord& record, uint64_t taskSum);
    // After an engine restart: the current counters join the totals and start
    // again from 0; the samplers are left as they are. Interface thread.
    void FoldIntoTotals();

    // The flags of the flow-rate event (the counter bits) and of the bandwidth
    // event (1 download, 2 upload, 4 third speed) for Update's change bits.
    static uint32_t FlowRateFlags(uint32_t changes);
    static uint32_t BandwidthFlags(uint32_t changes);

    // The last download and upload speeds, bytes per second. Interface thread.
    uint32_t GetDownloadBandwidth() const;
    uint32_t GetUploadBandwidth() const;
    // Kind 0: download speed and bytes; 1: upload; 2: the third speed and the
    // third counter beyond the upload one (0 when it is not beyond), all of the
    // current engine run. E_INVALIDARG for another kind or a null pointer.
    // Interface thread.
    [[nodiscard]] HRESULT GetBandwidth(uint32_t kind, uint32_t* pSpeed, uint64_t* pTotal) const;
    // Totals of every engine run: third, upload, download, task bytes.
    // E_INVALIDARG when a pointer is null. Interface thread.
    [[nodiscard]] HRESULT GetTotalDataFlowRate(uint64_t* pThird, uint64_t* pUpload,
                                               uint64_t* pDownload, uint64_t* pTask) const;
    // The sample of kind 0, 1 or 2 at the current tick plus offset (mode as
    // CSpeedSampler::FindSample); a sample at tick 0 or 0xFFFFFFFF reads as tick 0
    // and 0 bytes. pTick may be null. E_INVALIDARG for another kind or a null
    // pBytes. Interface thread.
    [[nodiscard]] HRESULT GetFlowRateForTime(uint32_t kind, int32_t offset, uint32_t mode,
                                             uint64_t* pBytes, uint32_t* pTick) const;

private:
    // Counter slots: C0 download, C1 the tasks' bytes, C2 the third counter, C3 upload.
    enum Slot { kDownloadSlot, kTaskSlot, kThirdSlot, kUploadSlot };

    // Feeds sampler kind; answers whether its speed changed.
    bool Feed(uint32_t kind, uint64_t bytes, uint32_t tick);

    os::ThreadChecker m_thread;  // the interface thread
    std::array<uint64_t, 4> m_totals{};
    std::array<uint64_t, 4> m_current{};
    std::array<CSpeedSampler, 3> m_samplers;
};

}  // namespace ZkTorvane
