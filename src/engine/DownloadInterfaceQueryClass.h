// The readers of the engine's query records (task information of the three
// families, BitTorrent file information, global status) and their length checks.
// A processor holds one record: a view over a record someone else owns (engine
// records: it never frees or grows it), or a holder that owns a record the kernel
// built (one block: the fixed part, then its item arrays; adds grow it
// geometrically). Engine records are outside data: every read is bounded by the
// record's length and by the extent the caller knows, counts are clamped to the
// bytes that hold them, and nothing beyond is touched. The bounds are taken once,
// when a record is attached or grown: a record whose readable bytes cover its
// kind's fixed part has every fixed field read without a further check, and one
// that does not has none of them (its getters answer not filled). Interface
// thread (the torrent job reads none of these).
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "transfer_engine.h"

namespace ZkTorvane {

// Getter answers.
constexpr int kRecordFieldValid = 1;       // the value was written
constexpr int kRecordFieldNotFilled = 2;   // the field's mask bit is clear; nothing written
constexpr int kRecordIndexOutOfRange = 3;  // item getters; the out pointer became null

enum class EngineRecordKind { BtTaskInfo, EmuleTaskInfo, P2spTaskInfo, BtFileInfo, GlobalStatus };

// The length the kernel needs of each kind: 152, 212, 212, 112, 72.
uint32_t GetNeedLengthOf(EngineRecordKind kind);

// "File : f, Function : g, Line = n, Object version not matched. object-length = L,
// need-length = N." (the file and function parts only when given).
std::string FormatRecordLengthReport(const char* file, const char* function, uint32_t line,
                                     uint32_t length, uint32_t needLength);

// The length check of a record of `kind` whose readable extent is `extent` bytes
// (for an engine record, its own length field). True when the record can be read:
// its length is at least the need-length and at most the extent, and every item
// array and name it points to (for a BitTorrent task, the array of file record
// offsets) lies inside its length; each file record is checked on its own, over
// the extent GetFileRecord gives. Otherwise the
// length report is written to the debugger output (never raised) and the record
// must not be read.
bool CheckRecordVersion(EngineRecordKind kind, const void* record, uint32_t extent,
                        const char* file, const char* function, uint32_t line);
// The checks of the record kinds, each over a record whose extent is its own length.
bool CheckBtTaskInfoVersion(const void* record, const char* file, const char* function,
                            uint32_t line);
bool CheckEmuleTaskInfoVersion(const void* record, const char* file, const char* function,
                               uint32_t line);
bool CheckP2spTaskInfoVersion(const void* record, const char* file, const char* function,
                              uint32_t line);
bool CheckGlobalStatusVersion(const void* record, const char* file, const char* function,
                              uint32_t line);

// Field offsets of one record kind; 0 marks a field the kind does not have.
struct TaskInfoLayout {
    uint32_t needLength;
    uint32_t state, failureCode, capability, fileCreated;
    uint32_t stats[7];  // resource statistics 1 to 7
    uint32_t received, sent;
    uint32_t channelCount, channelArray;
    uint32_t flagFirst, flagSecond;
};
struct FamilyInfoLayout {
    uint32_t needLength;
    uint32_t fileSize, cidPresent, cid, gcidPresent, gcid, headFirst;
    uint32_t remoteState;  // 0: the kind has none
    uint32_t byteCountCount, byteCountArray, passthrough, vip;
    uint32_t validReceived;
    uint64_t validReceivedMask;
};
extern const TaskInfoLayout kBtTaskInfoLayout;
extern const TaskInfoLayout kEmuleTaskInfoLayout;
extern const TaskInfoLayout kP2spTaskInfoLayout;
extern const FamilyInfoLayout kBtFileInfoLayout;
extern const FamilyInfoLayout kEmuleFamilyLayout;
extern const FamilyInfoLayout kP2spFamilyLayout;

enum class RecordOwnership {
    View,   // reads a record it neither frees nor grows
    Holder  // owns a record block the kernel built, frees it on destruction
};

// The base of every processor: one record, its header and its bounds.
class CResultInfoProcesser {
public:
    CResultInfoProcesser(RecordOwnership ownership, uint32_t needLength);
    CResultInfoProcesser(const CResultInfoProcesser&) = delete;
    CResultInfoProcesser& operator=(const CResultInfoProcesser&) = delete;
    virtual ~CResultInfoProcesser();

    uint32_t GetNeedLength() const { return m_needLength; }
    uint64_t GetMask() const;
    void SetMask(uint64_t mask);
    virtual uint32_t GetTick();
    // Stores tick, or the current tick count when tick is 0; answers the stored value.
    virtual uint32_t SetTick(uint32_t tick);

    // Holds `record`; its extent is its own length field. Answers the previous
    // record. A holder takes the block over (it must come from CreateRecordBlock or
    // a holder's Detach).
    void* Attach(void* record);
    // Holds `record` whose readable extent is `extent` bytes (outside data of a
    // known size). Views only.
    void* Attach(void* record, uint32_t extent) {
        void* previous = m_record;
        m_record = static_cast<uint8_t*>(record);
        m_extent = record ? extent : 0;
        m_capacity = m_extent;
        TakeBounds();
        return previous;
    }
    // Lets go of the record without freeing it: equals Attach(nullptr).
    void* Detach();

    const uint8_t* GetRecordBytes() const { return m_record; }
    // Bytes that may be read: the smaller of the length field and the extent, as
    // they were when the record was attached or last grown.
    uint32_t GetReadableLength() const { return m_readable; }
    // Copies the fixed part of the record into *out when the record holds it.
    template <class Record>
    bool CopyFixedPart(Record* out) const {
        if (!m_record || m_readable < sizeof(Record)) return false;
        std::memcpy(out, m_record, sizeof(Record));
        return true;
    }

    // A zeroed block of needLength bytes with its length field set, for holders;
    // null when it cannot be allocated.
    static void* CreateRecordBlock(uint32_t needLength);

protected:
    template <class T>
    bool Read(uint32_t offset, T* out) const {
        if (!m_record || offset == 0 || uint64_t(offset) + sizeof(T) > m_readable) return false;
        std::memcpy(out, m_record + offset, sizeof(T));
        return true;
    }
    template <class T>
    bool Write(uint32_t offset, const T& value) {
        if (!m_record || offset == 0 || uint64_t(offset) + sizeof(T) > m_readable) return false;
        std::memcpy(m_record + offset, &value, sizeof(T));
        return true;
    }
    // True when the record's readable bytes cover its fixed part (need-length).
    bool HasFixedPart() const { return m_fixedPart; }
    // A field of the fixed part, read without a check of its own.
    // REQUIRES: HasFixedPart(); 0 < offset and offset + sizeof(T) <= GetNeedLength().
    template <class T>
    T ReadFixed(uint32_t offset) const {
        assert(m_fixedPart && offset != 0 && offset + sizeof(T) <= m_needLength);
        T value;
        std::memcpy(&value, m_record + offset, sizeof(T));
        return value;
    }
    // A record without its fixed part has no valid field.
    bool MaskHas(uint64_t bit) const {
        return m_fixedPart && (ReadFixed<uint64_t>(offsetof(te_record_header, mask)) & bit) != 0;
    }

    // Getter shapes: 2 when the mask bit is clear or the record lacks its fixed
    // part (out untouched), else 1 with the value. REQUIRES: offset is a field
    // of the fixed part.
    template <class T>
    int Get(uint32_t offset, uint64_t maskBit, T* out) const {
        if (!out) return 0;
        if (!MaskHas(maskBit)) return kRecordFieldNotFilled;
        *out = ReadFixed<T>(offset);
        return kRecordFieldValid;
    }

    // The item array at (countOffset, arrayOffset): its count clamped to the entries
    // that lie inside the record; 0 when no array is held (and, with resetWhenNone,
    // the count field is reset to 0 as well).
    uint32_t ArrayCount(uint32_t countOffset, uint32_t arrayOffset, uint32_t entrySize,
                        bool resetWhenNone = false);
    // The address byteOffset bytes into the array (bounded by the caller).
    const uint8_t* ArrayEntry(uint32_t arrayOffset, uint32_t byteOffset) const;
    // A getter of item `index`: 2 mask clear, 3 out of range (*out null), 1 the address.
    int GetItem(uint32_t countOffset, uint32_t arrayOffset, uint32_t entrySize, uint64_t maskBit,
                uint32_t index, const uint8_t** out);
    // Holders: appends one entry to the array, growing the block geometrically.
    // 0 when the entry cannot be stored (the count becomes 0) or for a view.
    int AddItem(uint32_t countOffset, uint32_t arrayOffset, uint32_t entrySize, const void* entry);
    // Holders: replaces the array with a copy of count entries. 0 for a view or
    // when the array cannot be allocated (the count becomes 0).
    int ReplaceItems(uint32_t countOffset, uint32_t arrayOffset, uint32_t entrySize,
                     const void* entries, uint32_t count);

private:
    // A holder's own array: its count bounded by the bytes behind it, 0 (offset 0)
    // when it points into the fixed part or past the block. False when the record
    // lacks the fields.
    bool ReadHeldArray(uint32_t countOffset, uint32_t arrayOffset, uint32_t entrySize,
                       uint32_t* pCount, uint32_t* pOffset) const;
    // Room for `bytes` more at the end of a holder's block; the block may move.
    bool Reserve(uint32_t bytes);
    // A holder's block's new length field, with the bounds taken again.
    void SetLength(uint32_t length);
    // Takes the readable length and whether it covers the fixed part.
    void TakeBounds() {
        uint32_t length = 0;
        if (m_record && m_extent >= 4) std::memcpy(&length, m_record, 4);
        m_readable = length < m_extent ? length : m_extent;
        m_fixedPart = m_readable >= m_needLength;
    }
    void FreeOwned();

    const RecordOwnership m_ownership;
    const uint32_t m_needLength;
    uint8_t* m_record = nullptr;
    uint32_t m_extent = 0;
    uint32_t m_capacity = 0;  // holders: bytes allocated for the block
    uint32_t m_readable = 0;
    bool m_fixedPart = false;
};

// The task-information interface (all three families).
class CTaskResultInfoProcesser : public CResultInfoProcesser {
public:
    CTaskResultInfoProcesser(const TaskInfoLayout& layout, RecordOwnership ownership);

    int GetEngineTaskState(int32_t* pState) const;
    int GetFailureCode(uint32_t* pCode) const;
    int GetCapability(uint32_t* pCapability) const;
    int GetFileCreated(uint32_t* pCreated) const;
    // which = 1 to 7, in the order get_task_res_stat_data answers them.
    int GetResourceStatistic(uint32_t which, uint32_t* pValue) const;
    void SetResourceStatistic(uint32_t which, uint32_t value);
    int GetReceivedBytes(uint64_t* pBytes) const;
    void SetReceivedBytes(uint64_t bytes);
    int GetSentBytes(uint64_t* pBytes) const;
    int GetChannelEntryCount(uint32_t* pCount);
    int GetChannelEntry(uint32_t index, const te_channel_entry** ppEntry);
    // The address of the first entry (null when no array is held).
    int GetChannelEntries(const te_channel_entry** ppEntries);
    int AddChannelEntry(const te_channel_entry& entry);
    int GetChannelFlags(uint32_t* pFirst, uint32_t* pSecond) const;
    void SetChannelFlags(uint32_t first, uint32_t second);

protected:
    const TaskInfoLayout& m_layout;
};

// The family interface (BitTorrent file, eD2k and P2SP task).
class CFamilyResultInfoProcesser : public CResultInfoProcesser {
public:
    CFamilyResultInfoProcesser(const FamilyInfoLayout& layout, RecordOwnership ownership);

    int GetFileSize(uint64_t* pSize) const;
    // *pPresent is the record's flag (non-zero when the id is known); pId gets 20 bytes.
    int GetCid(uint32_t* pPresent, uint8_t* pId) const {
        return GetId(m_layout.cidPresent, m_layout.cid, pPresent, pId);
    }
    int GetGcid(uint32_t* pPresent, uint8_t* pId) const {
        return GetId(m_layout.gcidPresent, m_layout.gcid, pPresent, pId);
    }
    int GetHeadFirstStatus(uint32_t* pStatus) const;
    // P2SP: always 2, and the setter does nothing.
    int GetRemoteTaskState(uint32_t* pState) const;
    void SetRemoteTaskState(uint32_t state);
    int GetByteCountEntryCount(uint32_t* pCount);
    int GetByteCountEntry(uint32_t index, const te_byte_count_entry** ppEntry);
    int AddByteCountEntry(const te_byte_count_entry& entry);
    int GetPassthrough(uint32_t* pValue) const;
    void SetPassthrough(uint32_t value);
    // The count and address of the VIP resource entries, clamped to the record.
    int GetVipResourceEntries(uint32_t* pCount, const te_vip_resource_entry** ppEntries);
    int SetVipResourceEntries(uint32_t count, const te_vip_resource_entry* entries);
    int GetValidReceivedBytes(uint64_t* pBytes) const {
        return Get(m_layout.validReceived, m_layout.validReceivedMask, pBytes);
    }

protected:
    const FamilyInfoLayout& m_layout;

private:
    // The CID and GCID shapes: a presence flag at presentOffset and 20 bytes at idOffset.
    int GetId(uint32_t presentOffset, uint32_t idOffset, uint32_t* pPresent, uint8_t* pId) const {
        if (!pPresent || !pId) return 0;
        if (!MaskHas(TE_MASK_FILE)) return kRecordFieldNotFilled;
        *pPresent = ReadFixed<uint32_t>(presentOffset);
        const auto id = ReadFixed<std::array<uint8_t, 20>>(idOffset);
        std::memcpy(pId, id.data(), id.size());
        return kRecordFieldValid;
    }
};

// The BitTorrent task-information processor, with the BitTorrent-only fields.
class CBtTaskResultInfoProcesser final : public CTaskResultInfoProcesser {
public:
    explicit CBtTaskResultInfoProcesser(RecordOwnership ownership = RecordOwnership::View);

    // The file records of the answer: their count, clamped to the record, and file
    // record `index` with the bytes it may use (null when it does not lie inside).
    uint32_t GetFileRecordCount();
    void* GetFileRecord(uint32_t index, uint32_t* pExtent);
    // The primitive indices of the files fed by P2SP sources (mask 0x1).
    int GetP2spFileIndices(uint32_t* pCount, const uint32_t** ppIndices);
};

// The BitTorrent file processor: a family view whose tick lives in the processor,
// since the record's tick field holds the primitive index.
class CBtFileResultInfoProcesser final : public CFamilyResultInfoProcesser {
public:
    explicit CBtFileResultInfoProcesser(RecordOwnership ownership = RecordOwnership::View);
    uint32_t GetTick() override { return m_tick; }
    uint32_t SetTick(uint32_t tick) override;
    // The file's primitive index (its header's tick field) and engine state (0, 1, 2; mask 0x2).
    int GetPrimitiveIndex(uint32_t* pIndex) const {
        if (!pIndex) return 0;
        uint32_t index = 0;
        if (!Read(offsetof(te_record_header, tick), &index)) return kRecordFieldNotFilled;
        *pIndex = index;
        return kRecordFieldValid;
    }
    int GetEngineFileState(uint32_t* pState) const {
        return Get(offsetof(te_bt_file_info, state), 0x2, pState);
    }

private:
    uint32_t m_tick = 0;
};

// The eD2k and P2SP processors: a pair of views over one record, one per interface.
class CFamilyTaskResultInfoProcesser {
public:
    CFamilyTaskResultInfoProcesser(const TaskInfoLayout& taskLayout,
                                   const FamilyInfoLayout& familyLayout, uint32_t nameLengthOffset);
    void Attach(void* record);
    void Attach(void* record, uint32_t extent);
    void Detach();
    CTaskResultInfoProcesser& TaskInfo() { return m_taskInfo; }
    CFamilyResultInfoProcesser& Family() { return m_family; }
    // The engine's name (full path of the data file), cut to the characters that lie
    // inside the record. False without a name.
    bool GetName(std::u16string* pName) const;
    // The same name into buffer, cut to capacity characters too; *pLength gets the
    // count copied. False (and 0) without a name.
    bool CopyName(char16_t* buffer, uint32_t capacity, uint32_t* pLength) const;
    // True when the name, as GetName reads it, is head followed by tail: the
    // refresh tells an unchanged name without copying it.
    bool NameEquals(std::u16string_view head, std::u16string_view tail = {}) const;

private:
    // Where the name's characters start in the record and how many lie inside it.
    bool FindName(const uint8_t** ppChars, uint32_t* pCount) const;

    CTaskResultInfoProcesser m_taskInfo;
    CFamilyResultInfoProcesser m_family;
    uint32_t m_nameLengthOffset;
};

class CEmuleTaskResultInfoProcesser final : public CFamilyTaskResultInfoProcesser {
public:
    CEmuleTaskResultInfoProcesser();
};

class CP2spTaskResultInfoProcesser final : public CFamilyTaskResultInfoProcesser {
public:
    CP2spTaskResultInfoProcesser();
};

// The global status: the base operations only; the kernel reads it by offset.
class CGlobalResultInfoProcesser final : public CResultInfoProcesser {
public:
    explicit CGlobalResultInfoProcesser(RecordOwnership ownership = RecordOwnership::View);
};

}  // namespace ZkTorvane
