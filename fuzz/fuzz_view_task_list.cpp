// Operation sequences on a view's ordered task list, both variants, grouped by
// keys of every VARIANT type (NaN and strings among them) that change as the
// sequence runs: inserts, removals, moves with repeated and stray positions,
// stored orders with repeated and unknown ids, regroups, selections in every
// mode and some outside them, saved orders. After each operation the task map,
// the group ranges (contiguous from 0, none empty, inside the entries) and the
// selected and unread counts agree with the entries.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "category/list/CategoryViewTaskList.h"
#include "category/list/ViewTaskListTestSupport.h"

using namespace ZkTorvane;

namespace {

constexpr size_t kTaskCount = 24;

// Empty ends the operation loop, while an operation begun on the last bytes still finishes, with
// zeros for the arguments it lacks.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A key of one of the types a script's callback hands back.
void MakeKey(uint8_t kind, os::VARIANT* pKey) {
    // This comes first so that case 0 hands back an empty key. It frees nothing, so the caller
    // must not pass a variant that still owns a string.
    os::VariantInit(pKey);
    switch (kind % 6) {
        case 0:
            break;
        case 1:
            pKey->vt = os::VT_I8;
            // The division rounds toward zero and yields -16 to 15. Kinds 1 and 7 both give 0,
            // while kind 241 is -15 and gives -1, so different bytes can share a group.
            pKey->llVal = static_cast<int8_t>(kind) / 8;
            break;
        case 2:
            pKey->vt = os::VT_R8;
            // Kinds 2 and 8 give 0.5 and 0.50003, close but unequal keys. From 0x80 on the key is
            // NaN, which does not even equal itself.
            pKey->dblVal = (kind & 0x80) ? std::numeric_limits<double>::quiet_NaN()
                                         : 0.5 + (kind >> 3) * 0.00003;
            break;
        case 3: {
            const char16_t text[] = {static_cast<char16_t>(u'a' + (kind >> 5)), 0};
            pKey->vt = os::VT_BSTR;
            pKey->bstrVal = os::SysAllocString(text);
            break;
        }
        case 4:
            pKey->vt = os::VT_NULL;
            break;
        default:
            pKey->vt = os::VT_I4;
            pKey->lVal = kind >> 4;
            break;
    }
}

void Check(const CCategoryViewTaskList& list) {
    if (!testing::CheckListInvariants(list).empty()) std::abort();
}

}  // namespace

// The first byte sets up the list: bit 0 picks the variant, bits 1 and 2 the group order, bit 3
// whether it starts grouped. For 0x0B that is descending, order 1, grouped. Each later operation
// then takes an op byte, an argument byte and whatever its case reads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t setup = in.Byte();
    // Made once and shared by all inputs in the process, so what a run changes on a task is still
    // there in the next one.
    static auto tasks = testing::MakeListTasks(kTaskCount);
    std::vector<uint8_t> keys(kTaskCount);
    // The product wraps to a byte, so the keys start out varied but the same in each run: task
    // index 7 gives 259, stored as 3.
    for (size_t i = 0; i < kTaskCount; ++i) keys[i] = static_cast<uint8_t>(i * 37);
    testing::CFakeListOwner owner;
    bool filterOpen = true;
    // The filter reads filterOpen when it is called, so case 3 can close it for a single stored
    // order.
    owner.filter = [&](CTaskBasic*) { return filterOpen; };
    CCategoryViewTaskList list((setup & 1) ? CCategoryViewTaskList::Variant::kDescending
                                           : CCategoryViewTaskList::Variant::kAscending,
                               &owner);
    // The callback looks up the key at each call, with ids counting from 1. A change to keys
    // therefore reaches the list only when it asks again.
    const CategoryViewGroupDescription grouping = testing::GroupByKey(
        [&](int64_t id, os::VARIANT* pKey) { MakeKey(keys[static_cast<size_t>(id - 1)], pKey); },
        (setup >> 1) & 3);
    if (setup & 8) list.SetGroupDescription(&grouping);
    // Clears flags that case 8 may have left on the shared tasks in an earlier run, before any
    // task enters the list.
    for (auto& task : tasks) task->SetLoadedFlags(false, false, false, false);

    std::vector<uint32_t> positions;
    std::vector<int64_t> ids;
    while (!in.Empty()) {
        const uint8_t op = in.Byte();
        const uint8_t arg = in.Byte();
        CTaskBasic* task = tasks[arg % kTaskCount].Get();
        // Taken before the operation, so after an insert or removal it is the old count.
        const uint32_t count = list.GetCount();
        switch (op % 11) {
            case 0:
                // The answer must be a valid position even when the task was in the list already.
                if (list.Insert(task) >= list.GetCount()) std::abort();
                break;
            case 1:
                (void)list.Remove(task, nullptr);
                break;
            case 2: {
                positions.clear();
                // With 5 entries the positions run from 0 to 6, of which 5 and 6 are stray. Adding
                // 2 also keeps the divisor above zero for an empty list.
                for (uint8_t i = 0; i < arg % 5; ++i) positions.push_back(in.Byte() % (count + 2));
                const int32_t rewritten = list.MoveRange(
                    positions.empty() ? nullptr : positions.data(),
                    static_cast<uint32_t>(positions.size()), in.Byte() % (count + 1));
                // The comparison is signed, so a negative answer passes.
                if (rewritten > static_cast<int32_t>(count)) std::abort();
                break;
            }
            case 3: {
                ids.clear();
                for (uint8_t i = 0; i < arg % 32; ++i) ids.push_back(in.Byte() % (kTaskCount + 4));
                const uint8_t shape = in.Byte();
                // Shape packs three choices. For 0x4C the low two bits are 0 and close the filter,
                // the next two ask for 3 groups, and bit 6 passes them on.
                filterOpen = (shape & 3) != 0;
                // A sort's groups, in positions of the ids, possibly overlapping.
                std::vector<os::ComPtr<CCategoryViewTaskGroup>> groups;
                for (uint8_t i = 0; i < (shape >> 2) % 4; ++i) {
                    os::ComPtr<CCategoryViewTaskGroup> group;
                    if (FAILED(CCategoryViewTaskGroup::Create(&owner, &group))) std::abort();
                    os::VARIANT key;
                    MakeKey(in.Byte(), &key);
                    (void)group->SetKey(key);
                    (void)os::VariantClear(&key);
                    // Start and length each reach 39 while there are at most 31 ids, so a group
                    // may run past the end or overlap another.
                    group->SetFirstTaskIndex(in.Byte() % 40);
                    group->SetTaskCount(in.Byte() % 40);
                    groups.push_back(group);
                }
                (void)list.ApplyOrder(ids.data(), static_cast<uint32_t>(ids.size()), 0,
                                      (shape & 0x40) ? &groups : nullptr);
                filterOpen = true;
                break;
            }
            case 4:
                (void)list.Regroup(arg % (count + 1));
                break;
            case 5: {
                positions.clear();
                for (uint8_t i = 0; i < (arg >> 3) % 6; ++i)
                    positions.push_back(in.Byte() % (count + 2));
                // For arg 23 the mode is 5 and two positions are read, but the low bits are all
                // set, so kAllPositions replaces the count of two.
                const bool all = (arg & 7) == 7;
                (void)list.Select(arg % 6, positions.empty() ? nullptr : positions.data(),
                                  all ? CCategoryViewTaskList::kAllPositions
                                      : static_cast<uint32_t>(positions.size()));
                break;
            }
            case 6: {
                // The key changes while the task may still sit in its old group. Without the
                // regroup the list would keep a grouping that no longer matches the keys.
                keys[arg % kTaskCount] = in.Byte();
                const int32_t position = list.IndexOf(task);
                if (position >= 0) (void)list.Regroup(static_cast<uint32_t>(position));
                break;
            }
            case 7:
                if (arg & 1) {
                    list.SetGroupDescription((arg & 2) ? &grouping : nullptr);
                } else {
                    list.ClearGrouping();
                }
                break;
            case 8:
                // The flag changes on the task itself, so the list has to be told before Check
                // compares its counts with the entries.
                task->SetLoadedFlags(false, false, (arg & 0x80) != 0, false);
                list.UpdateTaskMarks(task);
                break;
            case 9:
                if (arg & 1) {
                    list.SaveCurrentOrder();
                } else {
                    (void)list.RestoreSavedOrder();
                }
                break;
            default: {
                std::vector<uint32_t> selected;
                list.GetSelectedPositions(&selected);
                for (uint32_t position : selected)
                    if (position >= count) std::abort();
                break;
            }
        }
        // Checking after each operation stops the run at the one that broke the list.
        Check(list);
    }
    return 0;
}
