// Feeds arbitrary bytes as each engine record family through the length checks,
// the views and the holders; the global status also through the kernel's reading
// rules, its poll interval and its data-flow monitor. The first byte picks the
// family; the rest is the record, in a block of exactly its size so any read past
// it is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/DownloadInterfaceQueryClass.h"
#include "foundation/KernelResults.h"
#include "kernel/speed/DataFlowMonitor.h"
#include "kernel/speed/GlobalPollSchedule.h"
#include "kernel/speed/GlobalStatusRecord.h"

using namespace ZkTorvane;

namespace {

// Calls the task-level getters on whatever view it is given and ignores most results, since the
// point is the reading itself. The outputs start unset, so a value may be used only after its
// getter has reported success.
void ReadTaskInfo(CTaskResultInfoProcesser& p) {
    int32_t state;
    uint32_t u;
    uint64_t q;
    p.GetEngineTaskState(&state);
    p.GetFailureCode(&u);
    p.GetCapability(&u);
    p.GetFileCreated(&u);
    for (uint32_t which = 1; which <= 7; ++which) p.GetResourceStatistic(which, &u);
    p.GetReceivedBytes(&q);
    p.GetSentBytes(&q);
    uint32_t count = 0;
    p.GetChannelEntryCount(&count);
    const te_channel_entry* entry = nullptr;
    uint64_t sum = 0;
    // The bound is i <= count, so one index past the reported count is asked as well: a count of 2
    // asks 0, 1 and 2. The count comes from the input, and the 4096 cap keeps a huge one from
    // using up the run's time.
    for (uint32_t i = 0; i <= count && i < 4096; ++i) {
        // The entry is followed only after a valid answer. Summing its fields forces a real load
        // from the record, which a bad pointer would turn into a caught read.
        if (p.GetChannelEntry(i, &entry) == kRecordFieldValid) sum += entry->begin + entry->end;
    }
    p.GetChannelEntries(&entry);
    uint32_t first, second;
    p.GetChannelFlags(&first, &second);
    p.GetTick();
    p.GetMask();
    (void)sum;
}

// Reads the fields shared by single-file tasks and BT file records. It runs on plain views and
// also on the holder after its record has grown, so it must not assume that the record passed a
// check.
void ReadFamily(CFamilyResultInfoProcesser& p) {
    uint32_t u, present;
    uint64_t q;
    uint8_t id[20];
    p.GetFileSize(&q);
    p.GetCid(&present, id);
    p.GetGcid(&present, id);
    p.GetHeadFirstStatus(&u);
    p.GetRemoteTaskState(&u);
    p.GetPassthrough(&u);
    p.GetValidReceivedBytes(&q);
    uint32_t count = 0;
    p.GetByteCountEntryCount(&count);
    const te_byte_count_entry* bytes = nullptr;
    uint64_t sum = 0;
    for (uint32_t i = 0; i <= count && i < 4096; ++i) {
        if (p.GetByteCountEntry(i, &bytes) == kRecordFieldValid) sum += bytes->bytes;
    }
    const te_vip_resource_entry* vip = nullptr;
    if (p.GetVipResourceEntries(&count, &vip) == kRecordFieldValid) {
        // Touches every entry the getter vouched for, including byte 19 of its address, so a count
        // larger than the memory behind it shows up. count is reused here and now holds the number
        // of these entries.
        for (uint32_t i = 0; i < count; ++i) sum += vip[i].port + vip[i].ip[19];
    }
    (void)sum;
}

// The kernel's reading of a global status record, twice into one monitor (the
// second read finds every counter kept), with the getters after each.
void ReadGlobalStatus(const uint8_t* record, uint32_t length) {
    const CGlobalStatusRecord status(record, length);
    uint32_t tick = 0;
    uint32_t interval = kMinPollInterval;
    if (status.GetTick(&tick)) {
        // The clock is tried at the tick, half the 32-bit range away and slightly behind it, with
        // unsigned wrap-around: tick 0 gives 0, 2147483648 and 4294957295. Each result feeds the
        // next call, so the range check below covers the whole chain.
        for (const uint32_t now : {tick, tick + 0x80000000u, tick - 10001u})
            interval = AdaptPollInterval(interval, now, tick);
        if (interval < kMinPollInterval || interval > kMaxPollInterval) std::abort();
    }
    status.CheckLength(nullptr, nullptr, 3);
    // These starting values already satisfy the range checks below, so a read that leaves its
    // output untouched passes, while a value outside the range aborts.
    uint32_t dht = 0, upnp = 0, limitStatus = 0, limitValue = 0;
    int32_t quality = -1;
    HRESULT nat = kNatStateUnknown;
    CDataFlowMonitor monitor;
    for (int pass = 0; pass < 2; ++pass) {
        status.ReadDhtStatus(&dht);
        status.ReadUpnpStatus(&upnp);
        status.ReadNatState(&nat);
        status.ReadNetworkQuality(&quality);
        status.ReadSpeedLimitStatus(&limitStatus, &limitValue);
        // The tick is widened before the multiplication, so 0xFFFFFFFF gives 12884901885 instead
        // of wrapping. Both passes hand over the same record and time, which is why the second may
        // report no flow-rate change.
        const uint32_t changes = monitor.Update(status, uint64_t(tick) * 3);
        if (pass == 1 && CDataFlowMonitor::FlowRateFlags(changes) != 0) std::abort();
        if (dht > 3 || upnp > 3 || quality < -1 || quality > 2 || limitStatus > 1) std::abort();
        uint32_t speed;
        uint64_t total, a, b, c, d;
        for (uint32_t kind = 0; kind <= 2; ++kind) {
            (void)monitor.GetBandwidth(kind, &speed, &total);
            (void)monitor.GetFlowRateForTime(kind, int32_t(tick), kind, &total, &speed);
        }
        (void)monitor.GetTotalDataFlowRate(&a, &b, &c, &d);
    }
    // Folding comes after both passes, because folding between them would alter the monitor whose
    // second update is being checked.
    monitor.FoldIntoTotals();
}

}  // namespace

// Copies the record to its own heap block, checks it, reads it through the views of its kind and,
// for some accepted kinds, repeats the reading on a growing holder. Only a broken range or
// flow-rate rule aborts here; bad reads are left to the memory checker.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One byte is needed to pick the kind, and the upper limit bounds the work of a run. A size of
    // 1 is allowed and gives an empty record.
    if (size < 1 || size > (1u << 20)) return 0;
    // The remainder keeps the kind within 0 to 4, so a first byte of 7 picks kind 2.
    const auto kind = static_cast<EngineRecordKind>(data[0] % 5);
    const uint32_t length = uint32_t(size - 1);
    // malloc(0) may answer null; keep one byte so the pointer is real.
    auto* record = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    if (!record) return 0;
    std::memcpy(record, data + 1, length);

    const bool accepted =
        CheckRecordVersion(kind, record, length, "fuzz", "LLVMFuzzerTestOneInput", 1);
    // Views must stay inside the record whether or not it passed the check.
    switch (kind) {
        case EngineRecordKind::BtTaskInfo: {
            CBtTaskResultInfoProcesser info;
            info.Attach(record, length);
            ReadTaskInfo(info);
            uint32_t count = 0;
            const uint32_t* indices = nullptr;
            // A zero count must be excluded, as count - 1 would wrap. The last index is the one
            // nearest the end: a count of 3 reads bytes 8 to 11. It is copied bytewise because the
            // array may not be aligned inside the record.
            if (info.GetP2spFileIndices(&count, &indices) == kRecordFieldValid && count) {
                uint32_t last;
                std::memcpy(&last,
                            reinterpret_cast<const uint8_t*>(indices) + 4 * size_t(count - 1), 4);
            }
            const uint32_t files = info.GetFileRecordCount();
            for (uint32_t i = 0; i < files && i < 256; ++i) {
                uint32_t extent = 0;
                void* file = info.GetFileRecord(i, &extent);
                if (!file) continue;
                // The result is ignored on purpose: the file view is attached either way, bounded
                // by the extent that came with the pointer.
                CheckRecordVersion(EngineRecordKind::BtFileInfo, file, extent, nullptr, nullptr, 2);
                CBtFileResultInfoProcesser view;
                view.Attach(file, extent);
                ReadFamily(view);
                uint32_t u;
                view.GetPrimitiveIndex(&u);
                view.GetEngineFileState(&u);
                view.Detach();
            }
            info.Detach();
            break;
        }
        case EngineRecordKind::EmuleTaskInfo:
        case EngineRecordKind::P2spTaskInfo: {
            CEmuleTaskResultInfoProcesser emule;
            CP2spTaskResultInfoProcesser p2sp;
            // The cast gives both arms the common base type, so the reference binds to one of the
            // two objects above and a single path serves both kinds.
            CFamilyTaskResultInfoProcesser& views =
                kind == EngineRecordKind::EmuleTaskInfo
                    ? static_cast<CFamilyTaskResultInfoProcesser&>(emule)
                    : p2sp;
            views.Attach(record, length);
            ReadTaskInfo(views.TaskInfo());
            ReadFamily(views.Family());
            std::u16string name;
            views.GetName(&name);
            views.Detach();
            break;
        }
        case EngineRecordKind::BtFileInfo: {
            CBtFileResultInfoProcesser view;
            view.Attach(record, length);
            ReadFamily(view);
            view.Detach();
            break;
        }
        case EngineRecordKind::GlobalStatus: {
            CGlobalResultInfoProcesser view;
            view.Attach(record, length);
            te_global_info copy;
            view.CopyFixedPart(&copy);
            view.GetTick();
            view.Detach();
            ReadGlobalStatus(record, length);
            break;
        }
    }

    // A record that passed may be taken over by a holder, which grows it.
    if (accepted && kind != EngineRecordKind::GlobalStatus &&
        kind != EngineRecordKind::BtTaskInfo) {
        // The layout must match the kind, since the holder finds its fields through it. The
        // condition above leaves three kinds, so the last arm can only be P2SP.
        const FamilyInfoLayout& layout = kind == EngineRecordKind::BtFileInfo ? kBtFileInfoLayout
                                         : kind == EngineRecordKind::EmuleTaskInfo
                                             ? kEmuleFamilyLayout
                                             : kP2spFamilyLayout;
        CFamilyResultInfoProcesser holder(layout, RecordOwnership::Holder);
        uint32_t recordLength;
        // Relies on the passed check: both this four-byte read and the copy of recordLength bytes
        // below trust the record's own length field.
        std::memcpy(&recordLength, record, 4);
        void* block = CResultInfoProcesser::CreateRecordBlock(recordLength);
        if (block) {
            std::memcpy(block, record, recordLength);
            // From here the block belongs to the holder, so it is not freed in this function. The
            // input record stays separate and is released below.
            holder.Attach(block);
            holder.AddByteCountEntry({1, 2});
            const te_vip_resource_entry vip{};
            holder.SetVipResourceEntries(1, &vip);
            // Reading again after both additions makes the getters work on the grown record, where
            // entries may have moved.
            ReadFamily(holder);
        }
    }
    // Reached for every kind, accepted or not. The views were detached in their cases, so none
    // still points at the block.
    std::free(record);
    return 0;
}
