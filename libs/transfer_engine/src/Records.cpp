/*
 * Turns a task's state into the flat records callers receive, and copies texts, ids and entry
 * arrays into buffers they supply. The Build functions fill a fixed part on the stack while a
 * RecordBuilder gathers the arrays behind it, then join both into one malloc'd block whose offsets
 * count from its start. The Write functions allocate nothing and report lengths through an in-out
 * count. The remaining helpers decode a file query request, supply a placeholder id and check a
 * verification record's layout.
 */
#include "Records.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "RecordBuilder.h"

namespace te {
namespace {

// A template because the record types share these field names but not a base type. Fields it does
// not set keep the zeros the callers initialise the record with.
template <class Record>
void FillCommon(Record* r, const Task& task, uint32_t tick) {
    r->header.tick = tick;
    r->header.mask = task.mask;
    r->state = task.state;
    r->failure_code = task.failureCode;
    r->capability = 2;
    r->file_created = task.fileCreated;
    r->channel_flag_first = task.flagFirst;
    r->channel_flag_second = task.flagSecond;
    r->res_stat1 = task.stats[0];
    r->res_stat2 = task.stats[1];
    r->res_stat3 = task.stats[2];
    r->res_stat4 = task.stats[3];
    r->res_stat5 = task.stats[4];
    r->res_stat6 = task.stats[5];
    r->res_stat7 = task.stats[6];
}

// Adds the fields shared by the two family records. Every array goes through the builder, so this
// must run before Seal fixes the length; an empty array gets count 0 and offset 0.
template <class Record>
void FillFamily(Record* r, const Task& task, RecordBuilder* builder) {
    r->file_size = task.fileSize;
    r->cid_present = task.hasCid ? 1 : 0;
    // The id bytes are copied even when the task has none; the present flag tells a reader whether
    // they count.
    std::memcpy(r->cid, task.cid.data(), 20);
    r->gcid_present = task.hasGcid ? 1 : 0;
    std::memcpy(r->gcid, task.gcid.data(), 20);
    r->name_length = uint32_t(task.name.size());
    // The length is in te_char units while the builder takes bytes, hence the multiplication here
    // only.
    r->name_offset = builder->Append(task.name.data(), task.name.size() * sizeof(te_char));
    r->received = task.received;
    r->valid_received = task.ValidReceived();
    r->sent = task.sent;
    r->head_first_status = task.Counters().head_first_status;
    r->byte_count_count = uint32_t(task.byteCounts.size());
    r->byte_count_offset = builder->Append(task.byteCounts.data(),
                                           task.byteCounts.size() * sizeof(te_byte_count_entry));
    r->vip.count = uint32_t(task.vip.size());
    r->vip.entries_offset =
        builder->Append(task.vip.data(), task.vip.size() * sizeof(te_vip_resource_entry));
    r->channel_entry_count = uint32_t(task.blocks.size());
    r->channel_entry_offset =
        builder->Append(task.blocks.data(), task.blocks.size() * sizeof(te_channel_entry));
}

// Must come after the last Append: the header's length is the size of the whole block, arrays
// included, and Finish copies the fixed part over the space reserved at the front. The result is
// null when the allocation fails; otherwise the caller owns it and releases it with free.
template <class Record>
Record* Seal(RecordBuilder* builder, Record* fixed) {
    fixed->header.length = builder->Size();
    return builder->Finish(*fixed);
}

// A P2SP or eD2k record: the common and family fields, then fill(&record,
// the task's counters) for the record's own.
template <class Record, class Fill>
Record* BuildFamilyInfo(const Task& task, uint32_t tick, Fill fill) {
    // Reserving the fixed part first makes the first appended array land at offset sizeof(Record),
    // so no real array can have offset 0.
    RecordBuilder builder(sizeof(Record));
    Record r{};
    FillCommon(&r, task, tick);
    FillFamily(&r, task, &builder);
    fill(&r, task.Counters());
    return Seal(&builder, &r);
}

}  // namespace

te_p2sp_task_info* BuildP2spInfo(const Task& task, uint32_t tick) {
    return BuildFamilyInfo<te_p2sp_task_info>(
        task, tick, [&](te_p2sp_task_info* r, const te_ctl_task_counters& counters) {
            // The captured task is needed because these two flags come from the task itself and
            // not from its counters.
            r->origin_used = task.Running() ? 1 : 0;
            r->origin_supports_ranges = task.originRanges ? 1 : 0;
            r->using_resources = counters.resources_in_use;
            r->additional_resources = counters.additional_resources;
            r->total_resources = counters.resources_total;
            r->server_resources = counters.server_resources;
        });
}

te_emule_task_info* BuildEmuleInfo(const Task& task, uint32_t tick) {
    return BuildFamilyInfo<te_emule_task_info>(
        task, tick, [](te_emule_task_info* r, const te_ctl_task_counters& counters) {
            r->total_peers = counters.peers_total;
            r->connected_peers = counters.connected_peers;
            r->connected_seeds = counters.connected_seeds;
            r->transferring_peers = counters.transferring_peers;
            r->p2sp_download_speed = counters.download_speed;
        });
}

// Builds the record in two levels: each file found becomes its own record in the block, and an
// array of 32-bit offsets to those records follows them. The fixed part points at that array, not
// at the file records.
te_bt_task_info* BuildBtInfo(const Task& task, uint32_t tick,
                             const std::vector<uint32_t>& fileQueries) {
    RecordBuilder builder(sizeof(te_bt_task_info));
    te_bt_task_info r{};
    FillCommon(&r, task, tick);
    r.max_temp_file_size = int64_t(task.fileSize);
    r.received = task.received;
    r.sent = task.sent;
    r.echo = task.echo + 1;
    const te_ctl_task_counters counters = task.Counters();
    r.resources_in_use = counters.resources_in_use;
    r.resources_total = counters.resources_total;
    r.connected_seeds = counters.connected_seeds;
    r.connected_peers = counters.connected_peers;
    r.peers_total = counters.peers_total;
    r.channel_entry_count = uint32_t(task.blocks.size());
    r.channel_entry_offset =
        builder.Append(task.blocks.data(), task.blocks.size() * sizeof(te_channel_entry));
    std::vector<uint32_t> offsets;
    for (uint32_t index : fileQueries) {
        auto it = task.files.find(index);
        // An index the task does not know is skipped, so file_record_count can be smaller than the
        // number of queries and a reader must match records by index. An index asked for twice
        // gives two records.
        if (it == task.files.end()) continue;
        te_bt_file_info f{};
        f.header.length = sizeof(te_bt_file_info);
        // In a file record the tick field carries the file's index, which is what ties an answer
        // to its query.
        f.header.tick = index;
        // Only the low three bits of the task's mask pass on: 0xF becomes 0x7.
        f.header.mask = task.mask & 0x7;
        f.state = it->second.state;
        f.received = it->second.received;
        f.file_size = it->second.size;
        if (it->second.cid) {
            f.cid_present = 1;
            std::memcpy(f.cid, it->second.cid->data(), sizeof f.cid);
        }
        f.head_first_status = counters.head_first_status;
        // The offset is kept aside because the file records must all be appended before their
        // offset array, which has to be contiguous.
        offsets.push_back(builder.Append(&f, sizeof f));
    }
    r.file_record_count = uint32_t(offsets.size());
    r.file_record_offset = builder.Append(offsets.data(), offsets.size() * sizeof(uint32_t));
    return Seal(&builder, &r);
}

te_global_info* BuildGlobalInfo(const te_global_info& global, uint32_t tick) {
    RecordBuilder builder(sizeof(te_global_info));
    // Works on a copy, so the caller's global record keeps its own tick and mask.
    te_global_info r = global;
    r.header.tick = tick;
    // A mask of zero is replaced by the low three bits; any other value passes unchanged.
    if (r.header.mask == 0) r.header.mask = 0x7;
    return Seal(&builder, &r);
}

te_file_list* BuildFileList(const std::vector<uint8_t>* entries) {
    RecordBuilder builder(sizeof(te_file_list));
    te_file_list list{};
    if (entries) {
        // Division drops an incomplete entry at the end, and the append below copies whole entries
        // only. Null entries give a list with count 0 and offset 0.
        const size_t count = entries->size() / sizeof(te_file_list_entry);
        list.count = uint32_t(count);
        list.entries_offset = builder.Append(entries->data(), count * sizeof(te_file_list_entry));
    }
    // Finish is called directly, without Seal, because no header length is set for this record.
    return builder.Finish(list);
}

// Collects the file indices a request asks for, in request order, in the form BuildBtInfo takes.
// The request holds an array of 32-bit offsets, each leading to one query, all counted from the
// request's first byte.
std::vector<uint32_t> ReadFileQueries(const te_bt_task_info_request* request) {
    std::vector<uint32_t> indices;
    if (!request || request->file_query_count == 0 || request->file_query_offset == 0)
        return indices;
    const auto* base = reinterpret_cast<const uint8_t*>(request);
    // The kernel builds the request; a count beyond any torrent is refused whole.
    const uint32_t count = request->file_query_count;
    if (count > 1u << 20) return indices;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        // With file_query_offset 64, the third entry (i = 2) is read from bytes 72 to 75. Copying
        // instead of casting keeps this valid at an unaligned offset.
        std::memcpy(&offset, base + request->file_query_offset + 4 * size_t(i), 4);
        // Offset 0 would be the request itself, so it marks an entry without a query and is passed
        // over.
        if (offset == 0) continue;
        te_bt_file_query query;
        std::memcpy(&query, base + offset, sizeof query);
        indices.push_back(query.primitive_index);
    }
    return indices;
}

te_result WriteText(te_char* buffer, uint32_t* length, const std::u16string& text) {
    if (!length) return TE_ERROR_GENERIC;
    // The needed length leaves out the terminator: a text of 5 units fits a *length of 5 but then
    // has no terminating zero, while a *length of 6 gets one. On success *length becomes 5 in both
    // cases.
    if (text.size() > *length) {
        *length = uint32_t(text.size());
        return TE_ERROR_BUFFER_TOO_SMALL;
    }
    if (!buffer && !text.empty()) return TE_ERROR_GENERIC;
    std::copy(text.begin(), text.end(), buffer);
    if (text.size() < *length) buffer[text.size()] = 0;
    *length = uint32_t(text.size());
    return TE_OK;
}

te_result WriteId(uint8_t* buffer, uint32_t* length, const std::array<uint8_t, 20>& id) {
    if (!buffer || !length) return TE_ERROR_GENERIC;
    // A small buffer is not an error here, unlike in WriteText: with *length 8 the first 8 bytes
    // are copied and the call succeeds, so a caller must look at *length to notice the cut.
    const uint32_t n = std::min<uint32_t>(*length, 20);
    std::memcpy(buffer, id.data(), n);
    *length = n;
    return TE_OK;
}

te_result WriteEntries(void* entries, uint32_t* count, size_t entrySize, const uint8_t* bytes,
                       size_t size) {
    if (!count) return TE_ERROR_GENERIC;
    // Only whole entries count: 25 bytes with an entry size of 10 make 2. Null bytes make 0,
    // whatever size says.
    const size_t have = bytes ? size / entrySize : 0;
    if (have > *count) {
        *count = uint32_t(have);
        return TE_ERROR_BUFFER_TOO_SMALL;
    }
    // Reached only when the count suffices, so null entries with *count 0 get the needed count
    // above instead of this error.
    if (have && !entries) return TE_ERROR_GENERIC;
    if (have) std::memcpy(entries, bytes, have * entrySize);
    *count = uint32_t(have);
    return TE_OK;
}

std::array<uint8_t, 20> UnknownId() {
    std::array<uint8_t, 20> id;
    // Fills with the character '0', byte 0x30, so the id differs from one of zero bytes.
    id.fill('0');
    return id;
}

bool IsValidVerificationRecord(const te_task_verification_record* record) {
    if (!record) return false;
    if (record->hash_a_length != 20 || record->hash_b_length != 20 || record->id_c_length != 16 ||
        record->hash_d_length != 20) {
        return false;
    }
    // The offsets must name the record's own inline fields, so code that reads the fields and code
    // that follows the offsets see the same bytes.
    if (record->id_c_offset != offsetof(te_task_verification_record, id_c) ||
        record->hash_d_offset != offsetof(te_task_verification_record, hash_d)) {
        return false;
    }
    if (record->text_length > sizeof(record->text)) return false;
    // Without data the offset must be 0 as well; with data it must start behind the fixed record,
    // so that it cannot overlap the fields checked above.
    if (record->data_length == 0) return record->data_offset == 0;
    return record->data_offset >= sizeof(*record);
}

}  // namespace te
