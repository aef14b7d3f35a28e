/*
 * Turns tasks into records that hold their sort key values and group key, then orders those
 * records with a stable merge sort. The context copies the sort keys and grouping once, and
 * MakeRecord reads what a comparison needs from the task and, in row mode, from its query row.
 * Compare works on the records, groups before keys, and asks the key callback only for a custom
 * group order. Row mode relies on one column order: TaskId, the group ids' columns, then the sort
 * keys' columns, so values must be taken in that order.
 */
#include "category/TaskSortRecord.h"

#include <cmath>
#include <limits>

#include "category/filter/PinyinCompare.h"
#include "category/filter/TaskPropertyColumns.h"
#include "platform/com/VariantCompare.h"
#include "platform/text/Bstr.h"
#include "platform/text/Text.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"
#include "task/model/TaskStatusDetail.h"
#include "task/property/TaskPropertyList.h"
#include "task/record/TaskRecord.h"

namespace ZkTorvane {
namespace {

// The largest unsigned value, so that under an unsigned comparison an unknown size ranks above the
// known ones.
constexpr uint64_t kUnknownRemaining = std::numeric_limits<uint64_t>::max();

// Gives exactly -1, 0 or 1. Compare tests its result with c == 1, so a merely positive number
// would not do there.
template <class T>
int Sign(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Reads the stored bits as signed again: a column's -1 is kept as the largest uint64_t and comes
// before 0 here, but would come after it in a plain unsigned Sign.
int SignedOrder(uint64_t a, uint64_t b) {
    return Sign(static_cast<int64_t>(a), static_cast<int64_t>(b));
}

// Taking the getter as a member pointer lets one helper serve figures of different integer types.
// The value is 0 without a detail object, and also when a getter writes nothing.
template <class I, class T>
uint64_t ReadFigure(ITaskStatusDetail* detail, HRESULT (I::*getter)(T*)) {
    T value{};
    if (detail) (void)(detail->*getter)(&value);
    return value;
}

int64_t ColumnInt(const CSqlRow* row, int column) {
    int64_t value = 0;
    if (row) (void)row->GetInt64(column, &value);
    return value;
}

// Returns its own copy, so that a record does not depend on how long the row's text stays valid.
std::u16string ColumnText(const CSqlRow* row, int column) {
    std::u16string_view text;
    return row && row->GetText(column, &text) ? std::u16string(text) : std::u16string();
}

// "a.tar.GZ" gives "gz". A name without a dot and a name ending in one both give an empty
// extension, and only ASCII letters are lowered.
std::u16string ExtensionOf(std::u16string_view name) {
    const size_t dot = name.rfind(u'.');
    std::u16string extension(dot == std::u16string_view::npos ? std::u16string_view()
                                                              : name.substr(dot + 1));
    for (char16_t& c : extension) c = os::ToLowerAscii(c);
    return extension;
}

// The progress on its 0.0001 grid, as CompareVariant orders doubles: equality
// within one cell never chains across cells.
uint64_t ProgressCell(uint64_t valid, uint64_t resource, uint32_t status) {
    // Without a resource size the status decides: a succeeded task gets cell 10000, another one
    // cell 0. With sizes, 1 of 3 is 3333.33 on the grid and falls into cell 3333.
    double progress = status == TS_Succeeded ? 1.0 : 0.0;
    if (resource != 0) progress = static_cast<double>(valid) / static_cast<double>(resource);
    return static_cast<uint64_t>(static_cast<int64_t>(std::floor(progress * 10000.0)));
}

// More received than the resource size counts as nothing left; the unsigned subtraction would
// otherwise wrap to a huge number.
uint64_t Remaining(uint64_t valid, uint64_t resource) {
    return resource > valid ? resource - valid : 0;
}

// The two sizes of progress and remaining size: the task object's when it has
// one, else the row's two columns (0 without a row).
void TakeSizes(CTaskRecord* record, const CSqlRow* row, int column, uint64_t* pValid,
               uint64_t* pResource) {
    if (record) {
        *pValid = record->totalReceiveValidSize;
        *pResource = record->resourceSize;
        return;
    }
    *pValid = static_cast<uint64_t>(ColumnInt(row, column));
    *pResource = static_cast<uint64_t>(ColumnInt(row, column + 1));
}

void SetVariant(CTaskPropertyList* list, uint32_t id, os::VARTYPE type, uint64_t bits) {
    os::VARIANT v;
    os::VariantInit(&v);
    // VT_I8 and VT_UI8 share the same 64 bits of the union, so storing through ullVal serves both.
    v.vt = type;
    v.ullVal = bits;
    (void)list->SetValue(id, v);
}

void SetDouble(CTaskPropertyList* list, uint32_t id, double value) {
    os::VARIANT v;
    os::VariantInit(&v);
    v.vt = os::VT_R8;
    v.dblVal = value;
    (void)list->SetValue(id, v);
}

void SetText(CTaskPropertyList* list, uint32_t id, const std::u16string& text) {
    os::ScopedVariant v;
    // The type is set only once the string exists. If the allocation fails, the list simply gets
    // no value for this id.
    v.get()->bstrVal = os::SysAllocString(text);
    if (!v.get()->bstrVal) return;
    v.get()->vt = os::VT_BSTR;
    (void)list->SetValue(id, v.value());
}

}  // namespace

CTaskSortContext::CTaskSortContext(const CTaskSortProperty& property,
                                   const CategoryViewGroupDescription* group, TaskSortMode mode)
    : m_mode(mode) {
    // Stopping at the last known id matters beyond this loop: TakeValue and Compare index
    // TaskPropertyColumnTable with the stored ids without checking them again.
    for (uint32_t i = 0; i < kSortKeyCount; ++i) {
        const uint32_t id = property.GetKeyId(i);
        if (id == kSortKeyEnd) break;
        // A property past 21 ends the keys: the comparison stops there with 0.
        if (id > kLastTaskPropertyId) break;
        m_keys.push_back({id, property.IsDescending(i)});
    }
    if (group && !group->propertyIds.empty() && group->keyCallback) {
        m_grouping = true;
        m_groupIds = group->propertyIds;
        m_groupOrder = group->groupOrder;
        m_keyCallback = group->keyCallback;
        // The sort keys' columns begin after those of the group ids. m_sortColumn starts at 1,
        // behind TaskId, so a single group id with two result columns moves it to 3. Ids without a
        // table entry add nothing, just as MakeGroupKey skips them.
        for (uint32_t id : m_groupIds) {
            if (const TaskPropertyColumn* column = FindTaskPropertyColumn(id))
                m_sortColumn += static_cast<int>(column->resultColumns);
        }
    }
}

uint32_t CTaskSortContext::StatusRank(uint32_t status) {
    switch (status) {
        case TS_Succeeded:
            return 0;
        case TS_Seeding:
            return 1;
        case TS_Failed:
            return 2;
        case TS_Stopped:
            return 3;
        case TS_StandBy:
            return 4;
        case TS_Unknown:
            return 5;
        case 11:
            return 6;
        case TS_StopPending:
            return 7;
        case TS_StartPending:
            return 8;
        case TS_StartWaiting:
            return 9;
        case TS_Started:
            return 10;
        case TS_PreDownloading:
            return 11;
        // A status without a case of its own shares rank 0 with TS_Succeeded, so the two tie on
        // this key.
        default:
            return 0;
    }
}

CTaskSortRecord CTaskSortContext::MakeRecord(CTaskBasic* task, const CSqlRow* row) const {
    CTaskSortRecord record;
    record.task = os::ComPtr<CTaskBasic>(task);
    record.taskId = task->GetTaskId();
    int column = m_sortColumn;
    // The keys must be taken in their stored order, because in row mode each TakeValue moves
    // column past the result columns of its property.
    for (const Key& key : m_keys) {
        TaskSortValue value = TakeValue(key.id, task, row, &column);
        // Key i > 0 lands in laterKeys[i - 1], which is where CTaskSortRecord::Key looks for it.
        if (record.keyCount++ == 0) {
            record.firstKey = std::move(value);
        } else {
            record.laterKeys.push_back(std::move(value));
        }
    }
    if (m_grouping) MakeGroupKey(task, row, &record);
    return record;
}

TaskSortValue CTaskSortContext::TakeValue(uint32_t id, CTaskBasic* task, const CSqlRow* row,
                                          int* pColumn) const {
    const TaskPropertyColumn& property = TaskPropertyColumnTable[id];
    // A property without result columns is read from the task even in row mode. Compare repeats
    // this test, so both must change together.
    const bool fromRow = m_mode == TaskSortMode::kRow && property.resultColumns != 0;
    const int column = *pColumn;
    // The column moves on whether or not the value is finally read from it; the sizes of 18 and
    // 21, for example, may come from the task record instead.
    if (fromRow) *pColumn += static_cast<int>(property.resultColumns);
    // Without this, a property that has no columns of its own could read those of the next key.
    if (!fromRow) row = nullptr;

    CTaskT* object = task->GetTaskObject();
    CTaskRecord* record = object ? object->GetTaskRecord() : nullptr;
    ITaskStatusDetail* detail = object ? object->GetStatusDetailObject() : nullptr;
    TaskSortValue value;
    // Outside row columns, Compare uses names, sizes and times only when both tasks have this set;
    // otherwise the key counts as a tie.
    value.loaded = record != nullptr;
    switch (id) {
        case 0:
        case 1:
        case 2:
            if (fromRow) {
                value.text = ColumnText(row, column);
            } else if (record) {
                value.text =
                    id == 0 ? record->savePath : (id == 1 ? record->name : record->description);
            }
            break;
        case 3:
            value.number = ReadFigure(detail, &ITaskStatusDetail::GetReceiveSize);
            break;
        case 4:
            value.number = ReadFigure(detail, &ITaskStatusDetail::GetSendSize);
            break;
        case 7:
            value.number = ReadFigure(detail, &ITaskStatusDetail::GetDownloadSpeed);
            break;
        case 8:
            value.number = ReadFigure(detail, &ITaskStatusDetail::GetUploadSpeed);
            break;
        case 14:
            value.number = ReadFigure(detail, &ITaskStatusDetail::GetRemainderPeriod);
            break;
        case 12:
            value.number = ReadFigure(detail, &ITaskStatusDetail::GetTotalResourceCount);
            break;
        case 11:
            value.number = object ? object->UsingResourceCount() : 0;
            break;
        case 10:
            value.number = StatusRank(task->GetStatusValue());
            break;
        case 15:
            value.number = task->GetTypeValue();
            break;
        case 16:
            // Both parts are kept because Compare orders by the task type first and by the
            // extension only within one type.
            value.type = task->GetTypeValue();
            value.text = ExtensionOf(fromRow ? ColumnText(row, column)
                                             : (record ? record->name : std::u16string()));
            break;
        case 5:
        case 6:
        case 9:
        case 13:
        case 17:
        case 19:
        case 20:
            if (fromRow) {
                value.number = static_cast<uint64_t>(ColumnInt(row, column));
            } else if (id == 17) {
                value.number = static_cast<uint64_t>(task->GetTaskId());
            } else if (record) {
                // A record is only ever obtained through object, so object is not null here when
                // 13 asks it for its period.
                value.number = id == 5    ? record->totalReceiveValidSize
                               : id == 6  ? record->totalSendSize
                               : id == 9  ? record->resourceSize
                               : id == 13 ? object->GetDownloadingPeriod()
                               : id == 19 ? record->completionTime.GetValue()
                                          : record->removingToRecycleTime.GetValue();
            }
            break;
        case 18:
        case 21: {
            // With neither a row nor a record there are no sizes at all: progress follows the
            // status alone, and the remaining size is unknown.
            if (!fromRow && !record) {
                value.number =
                    id == 18 ? ProgressCell(0, 0, task->GetStatusValue()) : kUnknownRemaining;
                value.unknown = true;
                break;
            }
            uint64_t valid = 0;
            uint64_t resource = 0;
            TakeSizes(record, row, column, &valid, &resource);
            // A resource size of 0 means not known rather than empty. For 21 the flag drives the
            // row mode comparison, while the large number serves task mode.
            value.unknown = resource == 0;
            value.number = id == 18
                               ? ProgressCell(valid, resource, task->GetStatusValue())
                               : (resource == 0 ? kUnknownRemaining : Remaining(valid, resource));
            break;
        }
        default:
            break;
    }
    return value;
}

void CTaskSortContext::MakeGroupKey(CTaskBasic* task, const CSqlRow* row,
                                    CTaskSortRecord* pRecord) const {
    os::ComPtr<CTaskPropertyList> list;
    // Returning here leaves hasGroupKey false, and CompareGroups then ties this record with every
    // other, leaving the order to the sort keys.
    if (FAILED(CTaskPropertyList::Create(list.Put()))) return;
    if (m_mode == TaskSortMode::kTask) {
        (void)task->GetPropertyValue(m_groupIds.data(), static_cast<uint32_t>(m_groupIds.size()),
                                     list.Get());
    } else {
        CTaskT* object = task->GetTaskObject();
        // Counts from the first group column on its own, independently of m_sortColumn, which
        // already points behind the group columns.
        int column = 1;
        for (uint32_t groupId : m_groupIds) {
            // Read as the query's column list reads the id: by its low 7 bits.
            const TaskPropertyColumn* property = FindTaskPropertyColumn(groupId);
            if (!property) continue;
            uint32_t id = property->propertyId;
            if (property->resultColumns == 0) {
                (void)task->GetPropertyValue(&id, 1, list.Get());
                continue;
            }
            // The column is advanced before the switch, so that an id which sets no value still
            // leaves the next id at its right place.
            const int at = column;
            column += static_cast<int>(property->resultColumns);
            const int64_t value = ColumnInt(row, at);
            switch (id) {
                case 0:
                case 1:
                case 2:
                    SetText(list.Get(), id, ColumnText(row, at));
                    break;
                case 5:
                case 6:
                case 9:
                case 13:
                    SetVariant(list.Get(), id, os::VT_I8, static_cast<uint64_t>(value));
                    break;
                case 17:
                case 19:
                case 20:
                    // These columns hold stamps, which the callback gets as seconds. A -1 in 20 is
                    // passed as 0 instead of being converted.
                    SetVariant(list.Get(), id, os::VT_I8,
                               id == 20 && value == -1
                                   ? 0
                                   : CChangeStamp(static_cast<uint64_t>(value)).GetSeconds());
                    break;
                case 18:
                case 21: {
                    uint64_t valid = 0;
                    uint64_t resource = 0;
                    TakeSizes(object ? object->GetTaskRecord() : nullptr, row, at, &valid,
                              &resource);
                    if (id == 18) {
                        // The callback gets the exact fraction, not the grid cell of the sort key:
                        // 1 of 3 stays 0.333... instead of becoming 3333.
                        double progress = task->GetStatusValue() == TS_Succeeded ? 1.0 : 0.0;
                        if (resource != 0)
                            progress = static_cast<double>(valid) / static_cast<double>(resource);
                        SetDouble(list.Get(), id, progress);
                    } else if (resource > valid) {
                        // When nothing is left or the resource size is 0, no value is set, and the
                        // callback finds the property missing from the list.
                        SetVariant(list.Get(), id, os::VT_UI8, resource - valid);
                    }
                    break;
                }
                default:  // 16 takes its column and gives no value
                    break;
            }
        }
    }
    (void)m_keyCallback->TaskGroupKey(task, list.Get(), pRecord->groupKey.get());
    // Set whatever the callback answered; a key it did not fill takes part in the comparison as an
    // empty variant.
    pRecord->hasGroupKey = true;
}

namespace {

// CompareVariant's answer, without the call for the integer keys a key
// callback mostly hands back (VT_I8 and VT_UI8 order as unsigned there).
int CompareKeys(const os::VARIANT& a, const os::VARIANT& b) {
    if (a.vt == b.vt && (a.vt == os::VT_I8 || a.vt == os::VT_UI8)) return Sign(a.ullVal, b.ullVal);
    // lVal is signed, so a VT_I4 of -1 comes before 0, whereas a VT_I8 of -1 comes after it.
    if (a.vt == b.vt && a.vt == os::VT_I4) return Sign(a.lVal, b.lVal);
    return os::CompareVariant(a, b);
}

}  // namespace

int CTaskSortContext::CompareGroups(const CTaskSortRecord& a, const CTaskSortRecord& b) const {
    if (!a.hasGroupKey || !b.hasGroupKey) return 0;
    const int c = CompareKeys(a.groupKey.value(), b.groupKey.value());
    // Equal keys end here for every group order, so CompareGroup is asked only about keys that
    // differ.
    if (c == 0) return 0;
    if (m_groupOrder == 0) return c > 0 ? 2 : -2;
    if (m_groupOrder == 1) return c < 0 ? 2 : -2;
    // Any order other than 0 or 1 is the callback's own. r starts at 0, so a callback that writes
    // no answer makes a tie and the sort keys decide.
    int32_t r = 0;
    (void)m_keyCallback->CompareGroup(&a.groupKey.value(), &b.groupKey.value(), &r);
    return r == 0 ? 0 : (r < 0 ? -2 : 2);
}

int CTaskSortContext::Compare(const CTaskSortRecord& a, const CTaskSortRecord& b) const {
    if (m_grouping) {
        const int c = CompareGroups(a, b);
        // A group decision is final, and the descending flags of the sort keys do not touch it.
        if (c != 0) return c == -2 ? -2 : 2;
    }
    const bool rows = m_mode == TaskSortMode::kRow;
    for (size_t i = 0; i < m_keys.size() && i < a.keyCount && i < b.keyCount; ++i) {
        const TaskSortValue& x = a.Key(i);
        const TaskSortValue& y = b.Key(i);
        const uint32_t id = m_keys[i].id;
        const bool fromRow = rows && TaskPropertyColumnTable[id].resultColumns != 0;
        int c = 0;
        switch (id) {
            case 0:
            case 1:
            case 2:
                // If either task has no record in task mode, c stays 0 and the next key decides.
                if (fromRow || (x.loaded && y.loaded)) c = CompareNames(x.text, y.text);
                break;
            case 5:
            case 6:
            case 9:
            case 13:
            case 19:
            case 20:
                if (fromRow) {
                    // Column values may be negative and compare as signed; figures from the task
                    // record compare as unsigned.
                    c = SignedOrder(x.number, y.number);
                } else if (x.loaded && y.loaded) {
                    c = Sign(x.number, y.number);
                }
                break;
            case 17:
                c = fromRow ? SignedOrder(x.number, y.number) : Sign(x.number, y.number);
                break;
            case 16:
                c = Sign(x.type, y.type);
                // compare may return any positive or negative number; Sign reduces it to the 1 or
                // -1 that the direction test below needs.
                if (c == 0) c = Sign(x.text.compare(y.text), 0);
                break;
            case 18:
                c = SignedOrder(x.number, y.number);
                break;
            case 21:
                if (fromRow && (x.unknown || y.unknown)) {
                    // Unknown sizes go last in both directions: the answer is final.
                    if (x.unknown && y.unknown) break;
                    return x.unknown ? 2 : -2;
                }
                // In task mode an unknown size is just the largest number, so it comes last
                // ascending but first descending.
                c = Sign(x.number, y.number);
                break;
            default:  // figures, status ranks, types: unsigned
                c = Sign(x.number, y.number);
                break;
        }
        // Turns c around for a descending key: c = 1 gives 2 ascending and -2 descending, and c =
        // -1 the reverse.
        if (c != 0) return (c == 1) != m_keys[i].descending ? 2 : -2;
    }
    return 0;
}

void SortTaskRecords(const CTaskSortContext& context, std::vector<CTaskSortRecord>* records) {
    std::vector<CTaskSortRecord>& a = *records;
    const size_t n = a.size();
    std::vector<CTaskSortRecord> b(n);
    // Bottom-up: runs of width w merged into b, then swapped back. Each take is
    // guarded by its run's end, whatever the comparison answers.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t left = 0; left < n; left += 2 * width) {
            // Clamping to n handles a short tail. With n = 5 and width = 2, left = 4 gives mid =
            // end = 5, so the single last record is moved over unmerged.
            const size_t mid = std::min(left + width, n);
            const size_t end = std::min(left + 2 * width, n);
            size_t i = left;
            size_t j = mid;
            size_t k = left;
            // The right run's record is taken only when it clearly goes first. On a tie the left
            // one wins, which keeps the sort stable.
            while (i < mid && j < end)
                b[k++] = std::move(context.Compare(a[j], a[i]) == -2 ? a[j++] : a[i++]);
            while (i < mid) b[k++] = std::move(a[i++]);
            while (j < end) b[k++] = std::move(a[j++]);
        }
        // Every record of a has been moved out by now, so the swap makes b the merged result's old
        // home and scratch space for the next pass.
        a.swap(b);
    }
}

}  // namespace ZkTorvane
