/*
 * Keeps the byte counters of the current engine run and derives speeds and change bits from them.
 * Update stores the new counters first, then feeds the samplers from the stored values, and its
 * bits go through FlowRateFlags and BandwidthFlags to become event flags. FoldIntoTotals has to
 * run between two engine runs, so that counters starting again from 0 add to the earlier totals
 * instead of replacing them. The getters read this state without changing it.
 */
#include "kernel/speed/DataFlowMonitor.h"

#include <algorithm>

#include "kernel/speed/GlobalStatusRecord.h"
#include "platform/Clock.h"

namespace ZkTorvane {
namespace {

// Changes *pKept to value; answers bit when it differed, else 0.
uint32_t Keep(uint64_t* pKept, uint64_t value, uint32_t bit) {
    if (*pKept == value) return 0;
    *pKept = value;
    return bit;
}

}  // namespace

bool CDataFlowMonitor::Feed(uint32_t kind, uint64_t bytes, uint32_t tick) {
    ZK_ASSERT_THREAD(m_thread);
    CSpeedSampler& sampler = m_samplers[kind];
    // Read before the sample goes in, as the comparison below needs the earlier speed.
    const uint32_t before = sampler.GetLastSpeed();
    sampler.AddSample(bytes, tick);
    return sampler.GetSpeed() != before;
}

uint32_t CDataFlowMonitor::Update(const CGlobalStatusRecord& record, uint64_t taskSum) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t tick = 0;
    // Leaves before any counter is touched, so an unreadable record cannot pass for counters that
    // fell to 0.
    if (!record.HasByteCounters() || !record.GetTick(&tick)) return 0;
    uint32_t changes = Keep(&m_current[kThirdSlot], record.ThirdBytes(), kThirdBytesChanged);
    changes |= Keep(&m_current[kUploadSlot], record.UploadBytes(), kUploadBytesChanged);
    changes |= Keep(&m_current[kTaskSlot], taskSum, kTaskBytesChanged);
    // The engine's counter may trail the tasks' own sum; the larger one is the truth.
    changes |= Keep(&m_current[kDownloadSlot], std::max(record.DownloadBytes(), taskSum),
                    kDownloadBytesChanged);
    // The sampler gets the stored maximum: with 900 from the engine and 1000 from the tasks it is
    // fed 1000. The sample is added whether or not the speed changes.
    if (Feed(kDownload, m_current[kDownloadSlot], tick)) changes |= kDownloadSpeedChanged;
    if (Feed(kUpload, m_current[kUploadSlot], tick)) changes |= kUploadSpeedChanged;
    // The comparison guards the unsigned subtraction. Third 500 and upload 200 feed 300; with
    // third 200 and upload 500 the sampler gets no sample and the bit stays clear.
    if (m_current[kThirdSlot] > m_current[kUploadSlot] &&
        Feed(kThird, m_current[kThirdSlot] - m_current[kUploadSlot], tick))
        changes |= kThirdSpeedChanged;
    return changes;
}

// Sums reported by GetTotalDataFlowRate are the same before and after: 300 + 200 becomes 500 + 0.
// The next Update compares against 0, so a non-zero counter sets its bit again.
void CDataFlowMonitor::FoldIntoTotals() {
    ZK_ASSERT_THREAD(m_thread);
    for (size_t i = 0; i < m_current.size(); ++i) {
        m_totals[i] += m_current[i];
        m_current[i] = 0;
    }
}

uint32_t CDataFlowMonitor::FlowRateFlags(uint32_t changes) {
    return changes &
           (kDownloadBytesChanged | kTaskBytesChanged | kThirdBytesChanged | kUploadBytesChanged);
}

// Renumbers the speed bits, while FlowRateFlags keeps its bits in place: changes of 81 (64 + 16 +
// 1) give 5 here and 1 there.
uint32_t CDataFlowMonitor::BandwidthFlags(uint32_t changes) {
    return (changes & kDownloadSpeedChanged ? 1u : 0u) | (changes & kUploadSpeedChanged ? 2u : 0u) |
           (changes & kThirdSpeedChanged ? 4u : 0u);
}

uint32_t CDataFlowMonitor::GetDownloadBandwidth() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_samplers[kDownload].GetLastSpeed();
}

uint32_t CDataFlowMonitor::GetUploadBandwidth() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_samplers[kUpload].GetLastSpeed();
}

HRESULT CDataFlowMonitor::GetBandwidth(uint32_t kind, uint32_t* pSpeed, uint64_t* pTotal) const {
    ZK_ASSERT_THREAD(m_thread);
    if (kind > kThird || !pSpeed || !pTotal) return E_INVALIDARG;
    *pSpeed = m_samplers[kind].GetLastSpeed();
    const uint64_t third = m_current[kThirdSlot];
    const uint64_t upload = m_current[kUploadSlot];
    switch (kind) {
        case kDownload:
            *pTotal = m_current[kDownloadSlot];
            break;
        case kUpload:
            *pTotal = upload;
            break;
        // Only kThird gets here, as larger kinds were refused above.
        default:
            // Not wrapped to an 18-digit figure when the upload counter is ahead.
            *pTotal = third > upload ? third - upload : 0;
            break;
    }
    return S_OK;
}

HRESULT CDataFlowMonitor::GetTotalDataFlowRate(uint64_t* pThird, uint64_t* pUpload,
                                               uint64_t* pDownload, uint64_t* pTask) const {
    ZK_ASSERT_THREAD(m_thread);
    if (!pThird || !pUpload || !pDownload || !pTask) return E_INVALIDARG;
    *pThird = m_totals[kThirdSlot] + m_current[kThirdSlot];
    *pUpload = m_totals[kUploadSlot] + m_current[kUploadSlot];
    *pDownload = m_totals[kDownloadSlot] + m_current[kDownloadSlot];
    *pTask = m_totals[kTaskSlot] + m_current[kTaskSlot];
    return S_OK;
}

HRESULT CDataFlowMonitor::GetFlowRateForTime(uint32_t kind, int32_t offset, uint32_t mode,
                                             uint64_t* pBytes, uint32_t* pTick) const {
    ZK_ASSERT_THREAD(m_thread);
    if (kind > kThird || !pBytes) return E_INVALIDARG;
    uint64_t bytes = 0;
    uint32_t tick = 0;
    // The cast makes a negative offset step back by wrapping: at tick 5000, offset -1000 looks up
    // tick 4000.
    m_samplers[kind].FindSample(os::TickCount() + static_cast<uint32_t>(offset), mode, &bytes,
                                &tick);
    // A missing sample still returns S_OK; tick 0 is how the caller can tell.
    if (tick == 0 || tick == 0xFFFFFFFF) {
        tick = 0;
        bytes = 0;
    }
    *pBytes = bytes;
    if (pTick) *pTick = tick;
    return S_OK;
}

}  // namespace ZkTorvane
