/*
 * Checks, reads and, where it owns the block, edits the variable-length records of the transfer
 * engine. A record starts with its own length, has a fixed part per kind, and may carry arrays
 * behind it that count and offset pairs in the fixed part point to. CheckRecordVersion tells
 * whether a record holds together; a processer is then attached to it and finds fields through a
 * layout table of offsets, so one class serves several kinds. Getters consult the record's mask
 * before they answer. AddItem and ReplaceItems may reallocate the block, so pointers handed out
 * earlier end there. Each change of record, length or capacity is followed by TakeBounds, on which
 * the later bounds tests depend.
 */
#include "engine/DownloadInterfaceQueryClass.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/VerifyFailure.h"

namespace ZkTorvane {
namespace {

// Each bit covers a group of fields. The getters here that test one themselves answer
// kRecordFieldNotFilled when it is clear and leave the caller's output as it was. The setters pass
// no bit, so whoever fills a record by hand also has to call SetMask.
constexpr uint64_t kMaskState = TE_MASK_STATE;
constexpr uint64_t kMaskFile = TE_MASK_FILE;
constexpr uint64_t kMaskResources = TE_MASK_RESOURCES;
constexpr uint64_t kMaskBytes = TE_MASK_BYTES;
constexpr uint64_t kMaskChannelEntries = TE_MASK_CHANNEL_ENTRIES;
constexpr uint64_t kMaskChannelFlags = TE_MASK_CHANNEL_FLAGS;

// Copies instead of casting because offsets taken from a record need not be aligned. The caller
// guarantees four readable bytes at p.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// An item array of a record: where its count and its offset are, and its entry size.
struct ArrayField {
    uint32_t countOffset;
    uint32_t arrayOffset;
    // Bytes per counted item. Names count 2-byte characters, so a length of 10 claims 20 bytes.
    uint32_t entrySize;
};

// CheckRecordVersion tests just the arrays listed in these tables; an array added to a record
// stays unchecked until it gets an entry here.
constexpr ArrayField kBtTaskArrays[] = {
    {offsetof(te_bt_task_info, p2sp_file_count), offsetof(te_bt_task_info, p2sp_file_offset), 4},
    {offsetof(te_bt_task_info, file_record_count), offsetof(te_bt_task_info, file_record_offset),
     4},
    {offsetof(te_bt_task_info, channel_entry_count),
     offsetof(te_bt_task_info, channel_entry_offset), sizeof(te_channel_entry)}};
// The vip member has no separate offset member: its count comes first and the offset of its array
// follows 4 bytes later, hence the + 4 here and in the vip methods below.
constexpr ArrayField kEmuleTaskArrays[] = {
    {offsetof(te_emule_task_info, name_length), offsetof(te_emule_task_info, name_offset), 2},
    {offsetof(te_emule_task_info, byte_count_count),
     offsetof(te_emule_task_info, byte_count_offset), sizeof(te_byte_count_entry)},
    {offsetof(te_emule_task_info, vip), offsetof(te_emule_task_info, vip) + 4,
     sizeof(te_vip_resource_entry)},
    {offsetof(te_emule_task_info, channel_entry_count),
     offsetof(te_emule_task_info, channel_entry_offset), sizeof(te_channel_entry)}};
constexpr ArrayField kP2spTaskArrays[] = {
    {offsetof(te_p2sp_task_info, name_length), offsetof(te_p2sp_task_info, name_offset), 2},
    {offsetof(te_p2sp_task_info, byte_count_count), offsetof(te_p2sp_task_info, byte_count_offset),
     sizeof(te_byte_count_entry)},
    {offsetof(te_p2sp_task_info, vip), offsetof(te_p2sp_task_info, vip) + 4,
     sizeof(te_vip_resource_entry)},
    {offsetof(te_p2sp_task_info, channel_entry_count),
     offsetof(te_p2sp_task_info, channel_entry_offset), sizeof(te_channel_entry)}};
constexpr ArrayField kBtFileArrays[] = {
    {offsetof(te_bt_file_info, byte_count_count), offsetof(te_bt_file_info, byte_count_offset),
     sizeof(te_byte_count_entry)},
    {offsetof(te_bt_file_info, vip), offsetof(te_bt_file_info, vip) + 4,
     sizeof(te_vip_resource_entry)}};

// Fixed tables: a record is checked on every refresh, once per file for a torrent.
std::span<const ArrayField> ArraysOf(EngineRecordKind kind) {
    // There is no default label, so a compiler can warn about a kind that is left out. A value
    // outside the enumeration falls through to the empty span, which leaves the length as the sole
    // test.
    switch (kind) {
        case EngineRecordKind::BtTaskInfo:
            return kBtTaskArrays;
        case EngineRecordKind::EmuleTaskInfo:
            return kEmuleTaskArrays;
        case EngineRecordKind::P2spTaskInfo:
            return kP2spTaskArrays;
        case EngineRecordKind::BtFileInfo:
            return kBtFileArrays;
        case EngineRecordKind::GlobalStatus:
            return {};
    }
    return {};
}

void ReportLength(const char* file, const char* function, uint32_t line, uint32_t length,
                  uint32_t needLength) {
    os::DebugOutput(os::FormatVerifyFailure(
        "FALSE", FormatRecordLengthReport(file, function, line, length, needLength),
        "DownloadInterfaceQueryClass", line));
}

}  // namespace

// Takes the offsets of equally named members from record structs that are otherwise unrelated,
// which lets CTaskResultInfoProcesser handle all three. The values are positional: their order has
// to follow the members of TaskInfoLayout, and two swapped offsets of the same type would still
// compile.
#define ZK_FAMILY_TASK_LAYOUT(T)                                                           \
    {                                                                                      \
        sizeof(T), offsetof(T, state), offsetof(T, failure_code), offsetof(T, capability), \
            offsetof(T, file_created),                                                     \
            {offsetof(T, res_stat1), offsetof(T, res_stat2), offsetof(T, res_stat3),       \
             offsetof(T, res_stat4), offsetof(T, res_stat5), offsetof(T, res_stat6),       \
             offsetof(T, res_stat7)},                                                      \
            offsetof(T, received), offsetof(T, sent), offsetof(T, channel_entry_count),    \
            offsetof(T, channel_entry_offset), offsetof(T, channel_flag_first),            \
            offsetof(T, channel_flag_second)                                               \
    }
const TaskInfoLayout kBtTaskInfoLayout = ZK_FAMILY_TASK_LAYOUT(te_bt_task_info);
const TaskInfoLayout kEmuleTaskInfoLayout = ZK_FAMILY_TASK_LAYOUT(te_emule_task_info);
const TaskInfoLayout kP2spTaskInfoLayout = ZK_FAMILY_TASK_LAYOUT(te_p2sp_task_info);
#undef ZK_FAMILY_TASK_LAYOUT

// Positional like the task layouts, so the order must match FamilyInfoLayout. The last two values
// differ between the layouts in member and in bit, so they cannot be copied from one to another.
const FamilyInfoLayout kBtFileInfoLayout = {
    sizeof(te_bt_file_info),
    offsetof(te_bt_file_info, file_size),
    offsetof(te_bt_file_info, cid_present),
    offsetof(te_bt_file_info, cid),
    offsetof(te_bt_file_info, gcid_present),
    offsetof(te_bt_file_info, gcid),
    offsetof(te_bt_file_info, head_first_status),
    offsetof(te_bt_file_info, remote_task_state),
    offsetof(te_bt_file_info, byte_count_count),
    offsetof(te_bt_file_info, byte_count_offset),
    offsetof(te_bt_file_info, passthrough),
    offsetof(te_bt_file_info, vip),
    offsetof(te_bt_file_info, received),
    0x1,
};
const FamilyInfoLayout kEmuleFamilyLayout = {
    sizeof(te_emule_task_info),
    offsetof(te_emule_task_info, file_size),
    offsetof(te_emule_task_info, cid_present),
    offsetof(te_emule_task_info, cid),
    offsetof(te_emule_task_info, gcid_present),
    offsetof(te_emule_task_info, gcid),
    offsetof(te_emule_task_info, head_first_status),
    offsetof(te_emule_task_info, remote_task_state),
    offsetof(te_emule_task_info, byte_count_count),
    offsetof(te_emule_task_info, byte_count_offset),
    offsetof(te_emule_task_info, passthrough),
    offsetof(te_emule_task_info, vip),
    offsetof(te_emule_task_info, valid_received),
    kMaskBytes,
};
// The 0 stands where the others give the offset of remote_task_state and means that this record
// has no such field. It cannot be mistaken for a real offset, because the record's length lies at
// offset 0. GetRemoteTaskState and SetRemoteTaskState test for it.
const FamilyInfoLayout kP2spFamilyLayout = {
    sizeof(te_p2sp_task_info),
    offsetof(te_p2sp_task_info, file_size),
    offsetof(te_p2sp_task_info, cid_present),
    offsetof(te_p2sp_task_info, cid),
    offsetof(te_p2sp_task_info, gcid_present),
    offsetof(te_p2sp_task_info, gcid),
    offsetof(te_p2sp_task_info, head_first_status),
    0,
    offsetof(te_p2sp_task_info, byte_count_count),
    offsetof(te_p2sp_task_info, byte_count_offset),
    offsetof(te_p2sp_task_info, passthrough),
    offsetof(te_p2sp_task_info, vip),
    offsetof(te_p2sp_task_info, valid_received),
    kMaskBytes,
};

// The size of the fixed part, which is the least length a record of this kind may state. A value
// outside the enumeration gives 0.
uint32_t GetNeedLengthOf(EngineRecordKind kind) {
    switch (kind) {
        case EngineRecordKind::BtTaskInfo:
            return sizeof(te_bt_task_info);
        case EngineRecordKind::EmuleTaskInfo:
            return sizeof(te_emule_task_info);
        case EngineRecordKind::P2spTaskInfo:
            return sizeof(te_p2sp_task_info);
        case EngineRecordKind::BtFileInfo:
            return sizeof(te_bt_file_info);
        case EngineRecordKind::GlobalStatus:
            return sizeof(te_global_info);
    }
    return 0;
}

std::string FormatRecordLengthReport(const char* file, const char* function, uint32_t line,
                                     uint32_t length, uint32_t needLength) {
    std::string text;
    if (file && *file) text += std::string("File : ") + file + ", ";
    if (function && *function) text += std::string("Function : ") + function + ", ";
    text += "Line = " + std::to_string(line) +
            ", Object version not matched. object-length = " + std::to_string(length) +
            ", need-length = " + std::to_string(needLength) + ".";
    return text;
}

// The extent is the number of bytes known to hold the record, and the record's own length must lie
// between the kind's fixed size and that extent. A longer record than needed passes, so fields
// appended behind the known ones do no harm. The file, function and line are those of the caller
// and serve the report alone.
bool CheckRecordVersion(EngineRecordKind kind, const void* record, uint32_t extent,
                        const char* file, const char* function, uint32_t line) {
    const uint32_t need = GetNeedLengthOf(kind);
    // The length field itself takes 4 bytes, so with fewer there is nothing to read and the report
    // gives an object length of 0.
    if (!record || extent < 4) {
        ReportLength(file, function, line, 0, need);
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(record);
    const uint32_t length = ReadU32(bytes);
    // Short, longer than the bytes that hold it, or pointing outside itself.
    bool consistent = length >= need && length <= extent;
    // The arrays are looked at only once the length has passed, since their counts and offsets lie
    // in the fixed part and a short record may end before them.
    for (const ArrayField& array : consistent ? ArraysOf(kind) : std::span<const ArrayField>()) {
        const uint32_t count = ReadU32(bytes + array.countOffset);
        const uint32_t offset = ReadU32(bytes + array.arrayOffset);
        // Either value being zero means that there is no array, whatever the other one says.
        if (offset == 0 || count == 0) continue;
        // An array must start behind the fixed part and end within the record. With need 200 and
        // length 216, four 4-byte entries at offset 200 end at 216 and pass, while five end at 220
        // and fail. The sum is taken in 64 bits because a count of 0x40000000 times 4 would wrap
        // to 0 in 32 bits and pass.
        if (offset < need || uint64_t(offset) + uint64_t(count) * array.entrySize > length)
            consistent = false;
    }
    if (!consistent) ReportLength(file, function, line, length, need);
    return consistent;
}

namespace {
// Reads the length before any check, so a record that is not null must have at least 4 readable
// bytes. As the extent equals the length, what remains to be tested is the least length and the
// place of the arrays. A stated length below 4 is reported as 0.
bool CheckOwnLength(EngineRecordKind kind, const void* record, const char* file,
                    const char* function, uint32_t line) {
    // An engine record's extent is its own length field.
    const uint32_t extent = record ? ReadU32(static_cast<const uint8_t*>(record)) : 0;
    return CheckRecordVersion(kind, record, extent, file, function, line);
}
}  // namespace

// A false answer has already been reported to the debug output, so callers need only skip the
// record. The three functions that follow work the same way for their kinds.
bool CheckBtTaskInfoVersion(const void* record, const char* file, const char* function,
                            uint32_t line) {
    return CheckOwnLength(EngineRecordKind::BtTaskInfo, record, file, function, line);
}
bool CheckEmuleTaskInfoVersion(const void* record, const char* file, const char* function,
                               uint32_t line) {
    return CheckOwnLength(EngineRecordKind::EmuleTaskInfo, record, file, function, line);
}
bool CheckP2spTaskInfoVersion(const void* record, const char* file, const char* function,
                              uint32_t line) {
    return CheckOwnLength(EngineRecordKind::P2spTaskInfo, record, file, function, line);
}
bool CheckGlobalStatusVersion(const void* record, const char* file, const char* function,
                              uint32_t line) {
    return CheckOwnLength(EngineRecordKind::GlobalStatus, record, file, function, line);
}

// ---- CResultInfoProcesser ----

CResultInfoProcesser::CResultInfoProcesser(RecordOwnership ownership, uint32_t needLength)
    : m_ownership(ownership), m_needLength(needLength) {}

// A view leaves the block to whoever owns it; a holder frees it here, so a block that has to live
// on must be taken out with Detach first.
CResultInfoProcesser::~CResultInfoProcesser() { FreeOwned(); }

// A holder's block must come from malloc, calloc or realloc, as that of CreateRecordBlock does.
// Freeing a null record is harmless, and clearing the members makes a second call do nothing.
void CResultInfoProcesser::FreeOwned() {
    if (m_ownership == RecordOwnership::Holder) std::free(m_record);
    m_record = nullptr;
    m_extent = 0;
    m_capacity = 0;
    TakeBounds();
}

// Needs an attached record, and the length must not exceed the allocated bytes. The bounds are
// taken again because they depend on the length just written.
void CResultInfoProcesser::SetLength(uint32_t length) {
    std::memcpy(m_record, &length, 4);
    TakeBounds();
}

// The block is zeroed, so its mask is empty and its counts and offsets say that there are no
// arrays; only the length is filled in. The answer is null when the size cannot hold the record
// header or memory runs out. The caller owns the block and releases it with std::free or attaches
// it to a holder.
void* CResultInfoProcesser::CreateRecordBlock(uint32_t needLength) {
    if (needLength < sizeof(te_record_header)) return nullptr;
    void* block = std::calloc(1, needLength);
    if (block) std::memcpy(block, &needLength, 4);
    return block;
}

// The extent is taken from the record's own length field, so this overload relies on that field
// being right. The previous record is returned and not freed, even by a holder: dropping the
// result there leaks the block. The capacity starts without any spare bytes, so the first item
// added makes the block grow.
void* CResultInfoProcesser::Attach(void* record) {
    const uint32_t extent = record ? ReadU32(static_cast<const uint8_t*>(record)) : 0;
    void* previous = m_record;
    m_record = static_cast<uint8_t*>(record);
    m_extent = extent;
    m_capacity = extent;
    TakeBounds();
    return previous;
}

// Attaching null hands back the current record, and with a holder its ownership goes to the
// caller.
void* CResultInfoProcesser::Detach() { return Attach(nullptr); }

// Answers 0 when the field cannot be read, which makes the record look as if nothing had been
// filled in.
uint64_t CResultInfoProcesser::GetMask() const {
    uint64_t mask = 0;
    Read(offsetof(te_record_header, mask), &mask);
    return mask;
}

void CResultInfoProcesser::SetMask(uint64_t mask) { Write(offsetof(te_record_header, mask), mask); }

uint32_t CResultInfoProcesser::GetTick() {
    uint32_t tick = 0;
    Read(offsetof(te_record_header, tick), &tick);
    return tick;
}

// A tick of 0 asks for the current time. The value used is returned so that the caller learns
// which one it was.
uint32_t CResultInfoProcesser::SetTick(uint32_t tick) {
    if (tick == 0) tick = os::TickCount();
    Write(offsetof(te_record_header, tick), tick);
    return tick;
}

// Answers how many entries can be read, which may be fewer than the record claims. With 220
// readable bytes, an array at 200, 8-byte entries and a count of 5 the answer is min(5, 20 / 8) =
// 2. ArrayEntry relies on this bound.
uint32_t CResultInfoProcesser::ArrayCount(uint32_t countOffset, uint32_t arrayOffset,
                                          uint32_t entrySize, bool resetWhenNone) {
    if (!m_fixedPart) return 0;
    const auto count = ReadFixed<uint32_t>(countOffset);
    const auto offset = ReadFixed<uint32_t>(arrayOffset);
    // Without an offset there is no array, so a count left behind means nothing. On request it is
    // also cleared in the record, which is why this method is not const.
    if (offset == 0) {
        if (count != 0 && resetWhenNone) Write(countOffset, uint32_t(0));
        return 0;
    }
    // Must come before the subtraction below, which is unsigned and would wrap to a huge number of
    // bytes.
    if (offset >= m_readable) return 0;
    // Bounded by the bytes that hold the array before anything is read from it.
    return std::min<uint32_t>(count, (m_readable - offset) / entrySize);
}

const uint8_t* CResultInfoProcesser::ArrayEntry(uint32_t arrayOffset, uint32_t byteOffset) const {
    const auto offset = m_fixedPart ? ReadFixed<uint32_t>(arrayOffset) : 0;
    if (offset == 0) return nullptr;
    return m_record + offset + byteOffset;  // the caller bounded the index by ArrayCount
}

// Tells three failures apart: 0 for a missing out pointer, not filled with *out untouched, and out
// of range with *out set to null. A valid pointer leads into the record itself and ends when the
// block is moved or freed.
int CResultInfoProcesser::GetItem(uint32_t countOffset, uint32_t arrayOffset, uint32_t entrySize,
                                  uint64_t maskBit, uint32_t index, const uint8_t** out) {
    if (!out) return 0;
    if (!MaskHas(maskBit)) return kRecordFieldNotFilled;
    const uint32_t count = ArrayCount(countOffset, arrayOffset, entrySize);
    if (index >= count) {
        *out = nullptr;
        return kRecordIndexOutOfRange;
    }
    *out = ArrayEntry(arrayOffset, index * entrySize);
    return kRecordFieldValid;
}

// Makes room for this many bytes behind the used length, without changing the length. Growth at
// least doubles the capacity: with 100 bytes used of 100, a request for 8 allocates max(108, 200)
// = 200, and the next small requests need no allocation. The block may move, so pointers into it
// must be taken anew. On failure the old block and its contents remain.
bool CResultInfoProcesser::Reserve(uint32_t bytes) {
    const uint32_t used = GetReadableLength();
    // The sum is compared in 64 bits first, so the 32-bit additions below cannot wrap.
    if (uint64_t(used) + bytes > 0x7FFFFFFF) return false;
    if (used + bytes <= m_capacity) return true;
    const uint32_t capacity = std::max<uint32_t>(used + bytes, m_capacity * 2);
    // The result goes into its own variable, because a failed realloc returns null while the old
    // block still exists and must stay reachable.
    auto* grown = static_cast<uint8_t*>(std::realloc(m_record, capacity));
    if (!grown) return false;
    m_record = grown;
    m_capacity = capacity;
    // The extent has to follow the capacity before the bounds are taken, or the new bytes would
    // not count as part of the block once the length grows.
    m_extent = capacity;
    TakeBounds();
    return true;
}

// The view of an array that the editing methods work from. It is stricter than ArrayCount: an
// offset inside the fixed part also counts as no array, so that no edit overwrites the record's
// own fields. False means that the count or offset could not be read, and the outputs are then
// untouched.
bool CResultInfoProcesser::ReadHeldArray(uint32_t countOffset, uint32_t arrayOffset,
                                         uint32_t entrySize, uint32_t* pCount,
                                         uint32_t* pOffset) const {
    uint32_t count = 0, offset = 0;
    if (!Read(countOffset, &count) || !Read(arrayOffset, &offset)) return false;
    const uint32_t used = GetReadableLength();
    // The count is bounded by the bytes behind the array before anything is copied;
    // an array outside the fixed part's end or the block counts as none.
    if (offset < m_needLength || offset >= used) {
        count = 0;
        offset = 0;
    }
    *pCount = offset ? std::min<uint32_t>(count, (used - offset) / entrySize) : 0;
    *pOffset = offset;
    return true;
}

// Appends in place when the array ends the block, otherwise moves the array to the end first. Take
// a 100-byte record, full and without an array, and 8-byte entries: the first add puts the entry
// at 100, sets offset 100, count 1 and length 108; the second finds 100 + 1 * 8 = 108, appends
// there and sets length 116. A refused allocation answers 0 and leaves the array empty.
int CResultInfoProcesser::AddItem(uint32_t countOffset, uint32_t arrayOffset, uint32_t entrySize,
                                  const void* entry) {
    // Only a holder may edit, since growing reallocates the block and a view does not own it.
    if (m_ownership != RecordOwnership::Holder || !m_record || !entry) return 0;
    uint32_t count = 0, offset = 0;
    if (!ReadHeldArray(countOffset, arrayOffset, entrySize, &count, &offset)) return 0;
    // Copied before Reserve may move the block: the entry may have been read from it.
    const auto* entryBytes = static_cast<const uint8_t*>(entry);
    const std::vector<uint8_t> copy(entryBytes, entryBytes + entrySize);
    entry = copy.data();
    const uint32_t used = GetReadableLength();
    // The array has room when it is the last thing in the block and its spare
    // entries lie within the allocation.
    const bool atEnd = offset != 0 && uint64_t(offset) + uint64_t(count) * entrySize == used;
    // Reserve runs only if the array is at the end; if it fails, control goes on to the move
    // below.
    if (atEnd && Reserve(entrySize)) {
        std::memcpy(m_record + used, entry, entrySize);
        const uint32_t newLength = used + entrySize;
        // The length is raised before the count, so that the count never names an entry that lies
        // beyond the length.
        SetLength(newLength);
        Write(countOffset, count + 1);
        return 1;
    }
    // Move the array to the end of the block with room for twice as many entries,
    // so a run of adds costs amortised constant time.
    const uint64_t room = std::max<uint64_t>(4, uint64_t(count) * 2) * entrySize;
    // The doubled room is only reserved and not added to the length. Five 8-byte entries reserve
    // 80 bytes, but six are in use afterwards, and the spare ones serve the adds that follow.
    if (room > 0x7FFFFFFF || !Reserve(uint32_t(room))) {
        Write(countOffset, uint32_t(0));
        return 0;
    }
    // The entries are copied to the end and their old bytes stay behind unused in the block.
    // Offset and count change only after the copy, so the array is found at its old place until
    // then.
    if (count) std::memmove(m_record + used, m_record + offset, size_t(count) * entrySize);
    std::memcpy(m_record + used + size_t(count) * entrySize, entry, entrySize);
    const uint32_t newLength = used + (count + 1) * entrySize;
    SetLength(newLength);
    Write(arrayOffset, used);
    Write(countOffset, count + 1);
    return 1;
}

// Puts a new array in place of the old one, by cutting the old one off, overwriting it, or
// appending and leaving the old bytes unused. A count of 0 removes the array and answers 1. When
// entries is null with a count above 0, or when memory runs out, the answer is 0 and the array is
// gone as well.
int CResultInfoProcesser::ReplaceItems(uint32_t countOffset, uint32_t arrayOffset,
                                       uint32_t entrySize, const void* entries, uint32_t count) {
    if (m_ownership != RecordOwnership::Holder || !m_record) return 0;
    uint32_t oldCount = 0, oldOffset = 0;
    if (!ReadHeldArray(countOffset, arrayOffset, entrySize, &oldCount, &oldOffset)) return 0;
    uint32_t used = GetReadableLength();
    // The old array's room is reused: cut off when it ends the block, else
    // overwritten in place when the new one fits, so that replacing again and
    // again does not grow the block.
    if (oldOffset != 0 && uint64_t(oldOffset) + uint64_t(oldCount) * entrySize == used) {
        // With three 8-byte entries at 100 and a length of 124, the length goes back to 100, and
        // five new entries then end at 140. The cut must be written before Reserve, which measures
        // from the readable length. It erases nothing, so entries that lie in the old array can
        // still be copied below.
        used = oldOffset;
        SetLength(used);
    } else if (oldOffset != 0 && count != 0 && entries && count <= oldCount) {
        // A memmove, since the new entries may overlap the old ones. The length stays as it is,
        // and offset needs no change.
        std::memmove(m_record + oldOffset, entries, size_t(count) * entrySize);
        Write(countOffset, count);
        return 1;
    }
    // Both fields are cleared because an old offset next to a count of 0 would still pass for the
    // place of an array in the next edit.
    if (count == 0 || !entries) {
        Write(countOffset, uint32_t(0));
        Write(arrayOffset, uint32_t(0));
        return count == 0 ? 1 : 0;
    }
    const uint64_t bytes = uint64_t(count) * entrySize;
    if (bytes > 0x7FFFFFFF) {
        Write(countOffset, uint32_t(0));
        Write(arrayOffset, uint32_t(0));
        return 0;
    }
    // Copied before Reserve may move the block: the entries may lie inside it.
    const auto* entryBytes = static_cast<const uint8_t*>(entries);
    const std::vector<uint8_t> copy(entryBytes, entryBytes + bytes);
    if (!Reserve(uint32_t(bytes))) {
        Write(countOffset, uint32_t(0));
        Write(arrayOffset, uint32_t(0));
        return 0;
    }
    std::memcpy(m_record + used, copy.data(), size_t(bytes));
    const uint32_t newLength = used + uint32_t(bytes);
    SetLength(newLength);
    Write(arrayOffset, used);
    Write(countOffset, count);
    return 1;
}

// ---- CTaskResultInfoProcesser ----

CTaskResultInfoProcesser::CTaskResultInfoProcesser(const TaskInfoLayout& layout,
                                                   RecordOwnership ownership)
    : CResultInfoProcesser(ownership, layout.needLength), m_layout(layout) {}

// The layout gives the place of the field and the constant its mask bit, so the same body serves
// all three task records; the other plain getters follow this pattern.
int CTaskResultInfoProcesser::GetEngineTaskState(int32_t* p) const {
    return Get(m_layout.state, kMaskState, p);
}
int CTaskResultInfoProcesser::GetFailureCode(uint32_t* p) const {
    return Get(m_layout.failureCode, kMaskState, p);
}
int CTaskResultInfoProcesser::GetCapability(uint32_t* p) const {
    return Get(m_layout.capability, kMaskState, p);
}
int CTaskResultInfoProcesser::GetFileCreated(uint32_t* p) const {
    return Get(m_layout.fileCreated, kMaskFile, p);
}

// The statistics are numbered from 1 to 7 while the layout's array starts at 0, so number 1 reads
// stats[0]. Other numbers answer 0 here and are ignored by the setter.
int CTaskResultInfoProcesser::GetResourceStatistic(uint32_t which, uint32_t* p) const {
    if (which < 1 || which > 7) return 0;
    return Get(m_layout.stats[which - 1], kMaskResources, p);
}
void CTaskResultInfoProcesser::SetResourceStatistic(uint32_t which, uint32_t v) {
    if (which >= 1 && which <= 7) Write(m_layout.stats[which - 1], v);
}
int CTaskResultInfoProcesser::GetReceivedBytes(uint64_t* p) const {
    return Get(m_layout.received, kMaskBytes, p);
}
void CTaskResultInfoProcesser::SetReceivedBytes(uint64_t v) { Write(m_layout.received, v); }
int CTaskResultInfoProcesser::GetSentBytes(uint64_t* p) const {
    return Get(m_layout.sent, kMaskBytes, p);
}

// The one caller that has a count without an array cleared in the record, so this getter may write
// to it.
int CTaskResultInfoProcesser::GetChannelEntryCount(uint32_t* p) {
    if (!p) return 0;
    if (!MaskHas(kMaskChannelEntries)) return kRecordFieldNotFilled;
    *p = ArrayCount(m_layout.channelCount, m_layout.channelArray, sizeof(te_channel_entry), true);
    return kRecordFieldValid;
}
// The local pointer starts as null and its address is what GetItem receives, so pp may be null
// when only the status is wanted. An index out of range stores null, and an unfilled field leaves
// *pp alone.
int CTaskResultInfoProcesser::GetChannelEntry(uint32_t index, const te_channel_entry** pp) {
    const uint8_t* entry = nullptr;
    const int r = GetItem(m_layout.channelCount, m_layout.channelArray, sizeof(te_channel_entry),
                          kMaskChannelEntries, index, &entry);
    if (pp && r != kRecordFieldNotFilled) *pp = reinterpret_cast<const te_channel_entry*>(entry);
    return r;
}
// Gives the first entry only; the number that may be read from there comes from
// GetChannelEntryCount, not from the raw count in the record.
int CTaskResultInfoProcesser::GetChannelEntries(const te_channel_entry** pp) {
    if (!pp) return 0;
    if (!MaskHas(kMaskChannelEntries)) return kRecordFieldNotFilled;
    const uint32_t count =
        ArrayCount(m_layout.channelCount, m_layout.channelArray, sizeof(te_channel_entry));
    *pp = count ? reinterpret_cast<const te_channel_entry*>(ArrayEntry(m_layout.channelArray, 0))
                : nullptr;
    return kRecordFieldValid;
}
// May move the block, which ends all pointers obtained from GetChannelEntry and GetChannelEntries.
int CTaskResultInfoProcesser::AddChannelEntry(const te_channel_entry& entry) {
    return AddItem(m_layout.channelCount, m_layout.channelArray, sizeof(te_channel_entry), &entry);
}
// Both values are delivered or neither: one null pointer is enough to answer 0 without writing the
// other.
int CTaskResultInfoProcesser::GetChannelFlags(uint32_t* pFirst, uint32_t* pSecond) const {
    if (!pFirst || !pSecond) return 0;
    if (!MaskHas(kMaskChannelFlags)) return kRecordFieldNotFilled;
    *pFirst = ReadFixed<uint32_t>(m_layout.flagFirst);
    *pSecond = ReadFixed<uint32_t>(m_layout.flagSecond);
    return kRecordFieldValid;
}
void CTaskResultInfoProcesser::SetChannelFlags(uint32_t first, uint32_t second) {
    Write(m_layout.flagFirst, first);
    Write(m_layout.flagSecond, second);
}

// ---- CFamilyResultInfoProcesser ----

CFamilyResultInfoProcesser::CFamilyResultInfoProcesser(const FamilyInfoLayout& layout,
                                                       RecordOwnership ownership)
    : CResultInfoProcesser(ownership, layout.needLength), m_layout(layout) {}

int CFamilyResultInfoProcesser::GetFileSize(uint64_t* p) const {
    return Get(m_layout.fileSize, kMaskFile, p);
}

int CFamilyResultInfoProcesser::GetHeadFirstStatus(uint32_t* p) const {
    return Get(m_layout.headFirst, kMaskFile, p);
}
// A layout without the field answers as if the engine had not filled it, so callers need no
// special case for the kind. Without this test the read would return the record's length from
// offset 0.
int CFamilyResultInfoProcesser::GetRemoteTaskState(uint32_t* p) const {
    if (m_layout.remoteState == 0) return p ? kRecordFieldNotFilled : 0;
    return Get(m_layout.remoteState, kMaskResources, p);
}
void CFamilyResultInfoProcesser::SetRemoteTaskState(uint32_t v) {
    // Here the test protects the record: a write at offset 0 would overwrite its length.
    if (m_layout.remoteState != 0) Write(m_layout.remoteState, v);
}
int CFamilyResultInfoProcesser::GetByteCountEntryCount(uint32_t* p) {
    if (!p) return 0;
    if (!MaskHas(kMaskResources)) return kRecordFieldNotFilled;
    *p = ArrayCount(m_layout.byteCountCount, m_layout.byteCountArray, sizeof(te_byte_count_entry));
    return kRecordFieldValid;
}
int CFamilyResultInfoProcesser::GetByteCountEntry(uint32_t index, const te_byte_count_entry** pp) {
    const uint8_t* entry = nullptr;
    const int r = GetItem(m_layout.byteCountCount, m_layout.byteCountArray,
                          sizeof(te_byte_count_entry), kMaskResources, index, &entry);
    if (pp && r != kRecordFieldNotFilled) *pp = reinterpret_cast<const te_byte_count_entry*>(entry);
    return r;
}
int CFamilyResultInfoProcesser::AddByteCountEntry(const te_byte_count_entry& entry) {
    return AddItem(m_layout.byteCountCount, m_layout.byteCountArray, sizeof(te_byte_count_entry),
                   &entry);
}
int CFamilyResultInfoProcesser::GetPassthrough(uint32_t* p) const {
    return Get(m_layout.passthrough, kMaskResources, p);
}
void CFamilyResultInfoProcesser::SetPassthrough(uint32_t v) { Write(m_layout.passthrough, v); }
// The pair is written together, and a count of 0 comes with a null pointer. An unfilled field
// leaves both outputs untouched.
int CFamilyResultInfoProcesser::GetVipResourceEntries(uint32_t* pCount,
                                                      const te_vip_resource_entry** pp) {
    if (!pCount || !pp) return 0;
    if (!MaskHas(kMaskResources)) return kRecordFieldNotFilled;
    const uint32_t count =
        ArrayCount(m_layout.vip, m_layout.vip + 4, sizeof(te_vip_resource_entry));
    *pCount = count;
    *pp = count ? reinterpret_cast<const te_vip_resource_entry*>(ArrayEntry(m_layout.vip + 4, 0))
                : nullptr;
    return kRecordFieldValid;
}
// A count of 0 removes the array. The entries may come from GetVipResourceEntries of the same
// record, since ReplaceItems copes with overlap.
int CFamilyResultInfoProcesser::SetVipResourceEntries(uint32_t count,
                                                      const te_vip_resource_entry* entries) {
    return ReplaceItems(m_layout.vip, m_layout.vip + 4, sizeof(te_vip_resource_entry), entries,
                        count);
}

// ---- BitTorrent ----

CBtTaskResultInfoProcesser::CBtTaskResultInfoProcesser(RecordOwnership ownership)
    : CTaskResultInfoProcesser(kBtTaskInfoLayout, ownership) {}

// Counts the 4-byte slots that lie within the record, without a mask test. A slot counted here may
// still hold an unusable offset, so GetFileRecord can answer null for an index below this number.
uint32_t CBtTaskResultInfoProcesser::GetFileRecordCount() {
    return ArrayCount(offsetof(te_bt_task_info, file_record_count),
                      offsetof(te_bt_task_info, file_record_offset), 4);
}

// Each slot holds the offset of a file record, measured from the start of the torrent record. With
// 1000 readable bytes and slots at 600, index 2 reads bytes 608 to 611; a value of 700 there gives
// an extent of 300. That extent reaches to the end of the torrent record and is an upper limit,
// not the file record's length, so it suits CheckRecordVersion, which compares the two.
void* CBtTaskResultInfoProcesser::GetFileRecord(uint32_t index, uint32_t* pExtent) {
    if (pExtent) *pExtent = 0;
    if (!HasFixedPart()) return nullptr;
    const auto count = ReadFixed<uint32_t>(offsetof(te_bt_task_info, file_record_count));
    const auto array = ReadFixed<uint32_t>(offsetof(te_bt_task_info, file_record_offset));
    const uint32_t readable = GetReadableLength();
    // GetFileRecordCount's bound, without its division: the slot lies inside the record.
    if (index >= count || array == 0 || uint64_t(array) + 4 * (uint64_t(index) + 1) > readable)
        return nullptr;
    const uint32_t offset = ReadU32(GetRecordBytes() + array + 4 * size_t(index));
    // An offset into the fixed part cannot be a file record, and one at or past the end would make
    // the extent below zero or wrap it.
    if (offset < sizeof(te_bt_task_info) || offset >= readable) return nullptr;
    if (pExtent) *pExtent = readable - offset;
    return const_cast<uint8_t*>(GetRecordBytes()) + offset;
}

// Filled along with the state, so it is that bit which is tested. Like the other array getters it
// answers a count already cut to the record.
int CBtTaskResultInfoProcesser::GetP2spFileIndices(uint32_t* pCount, const uint32_t** pp) {
    if (!pCount || !pp) return 0;
    if (!MaskHas(kMaskState)) return kRecordFieldNotFilled;
    const uint32_t count = ArrayCount(offsetof(te_bt_task_info, p2sp_file_count),
                                      offsetof(te_bt_task_info, p2sp_file_offset), 4);
    *pCount = count;
    // The indices may sit at any byte offset: callers copy them out with memcpy.
    *pp = count ? reinterpret_cast<const uint32_t*>(
                      ArrayEntry(offsetof(te_bt_task_info, p2sp_file_offset), 0))
                : nullptr;
    return kRecordFieldValid;
}

CBtFileResultInfoProcesser::CBtFileResultInfoProcesser(RecordOwnership ownership)
    : CFamilyResultInfoProcesser(kBtFileInfoLayout, ownership) {}

// The tick is kept in this object and not written into the record. As in the base class, 0 takes
// the current time.
uint32_t CBtFileResultInfoProcesser::SetTick(uint32_t tick) {
    m_tick = tick ? tick : os::TickCount();
    return m_tick;
}

// ---- eD2k and P2SP ----

CFamilyTaskResultInfoProcesser::CFamilyTaskResultInfoProcesser(const TaskInfoLayout& taskLayout,
                                                               const FamilyInfoLayout& familyLayout,
                                                               uint32_t nameLengthOffset)
    : m_taskInfo(taskLayout, RecordOwnership::View),
      m_family(familyLayout, RecordOwnership::View),
      m_nameLengthOffset(nameLengthOffset) {}

// Both parts are views of one and the same record and have to be attached together, or task fields
// and family fields would come from different records. Neither frees it; the caller keeps
// ownership.
void CFamilyTaskResultInfoProcesser::Attach(void* record) {
    m_taskInfo.Attach(record);
    m_family.Attach(record);
}

void CFamilyTaskResultInfoProcesser::Attach(void* record, uint32_t extent) {
    m_taskInfo.Attach(record, extent);
    m_family.Attach(record, extent);
}

void CFamilyTaskResultInfoProcesser::Detach() {
    m_taskInfo.Detach();
    m_family.Detach();
}

// Locates the name without copying it; the length is in characters and its offset lies 4 bytes
// after it. With 300 readable bytes, an offset of 280 and a length of 15, the count is min(15, 20
// / 2) = 10. The mask is not consulted, and the outputs are set only when the answer is true.
bool CFamilyTaskResultInfoProcesser::FindName(const uint8_t** ppChars, uint32_t* pCount) const {
    const uint8_t* bytes = m_taskInfo.GetRecordBytes();
    const uint32_t readable = m_taskInfo.GetReadableLength();
    if (!bytes || uint64_t(m_nameLengthOffset) + 8 > readable) return false;
    const uint32_t length = ReadU32(bytes + m_nameLengthOffset);
    const uint32_t offset = ReadU32(bytes + m_nameLengthOffset + 4);
    if (offset == 0 || offset >= readable) return false;
    // The characters the engine claims are cut to those that lie inside the record.
    *ppChars = bytes + offset;
    *pCount = std::min<uint32_t>(length, (readable - offset) / 2);
    return true;
}

// An empty name is a success and empties the string, while false leaves it as it was. The copy is
// by bytes because the characters may be unaligned.
bool CFamilyTaskResultInfoProcesser::GetName(std::u16string* pName) const {
    const uint8_t* chars = nullptr;
    uint32_t count = 0;
    if (!pName || !FindName(&chars, &count)) return false;
    pName->resize(count);
    if (count) std::memcpy(pName->data(), chars, size_t(count) * 2);
    return true;
}

// The capacity is in characters. A longer name is cut to it without notice, and no terminator is
// written, so the caller relies on *pLength. That pointer must not be null, as it is set to 0 even
// on failure.
bool CFamilyTaskResultInfoProcesser::CopyName(char16_t* buffer, uint32_t capacity,
                                              uint32_t* pLength) const {
    const uint8_t* chars = nullptr;
    uint32_t count = 0;
    *pLength = 0;
    if (!FindName(&chars, &count)) return false;
    *pLength = std::min(count, capacity);
    if (*pLength) std::memcpy(buffer, chars, size_t(*pLength) * 2);
    return true;
}

// Compares with head and tail joined, without building the joined string. For a head of 5
// characters and a tail of 3 the name must have 8, and the tail is compared from byte 10. Checking
// the total first keeps both comparisons inside the record.
bool CFamilyTaskResultInfoProcesser::NameEquals(std::u16string_view head,
                                                std::u16string_view tail) const {
    const uint8_t* chars = nullptr;
    uint32_t count = 0;
    if (!FindName(&chars, &count) || count != head.size() + tail.size()) return false;
    // The record's characters may lie at any byte offset: compared as bytes.
    const auto same = [](const uint8_t* at, std::u16string_view text) {
        // An empty view may have a null data pointer, which memcmp must not be given even for zero
        // bytes.
        return text.empty() || std::memcmp(at, text.data(), text.size() * 2) == 0;
    };
    return same(chars, head) && same(chars + head.size() * 2, tail);
}

CEmuleTaskResultInfoProcesser::CEmuleTaskResultInfoProcesser()
    : CFamilyTaskResultInfoProcesser(kEmuleTaskInfoLayout, kEmuleFamilyLayout,
                                     offsetof(te_emule_task_info, name_length)) {}

CP2spTaskResultInfoProcesser::CP2spTaskResultInfoProcesser()
    : CFamilyTaskResultInfoProcesser(kP2spTaskInfoLayout, kP2spFamilyLayout,
                                     offsetof(te_p2sp_task_info, name_length)) {}

CGlobalResultInfoProcesser::CGlobalResultInfoProcesser(RecordOwnership ownership)
    : CResultInfoProcesser(ownership, sizeof(te_global_info)) {}

}  // namespace ZkTorvane
