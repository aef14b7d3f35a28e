// What a view's sort reads from outside, under the sanitizers: names through
// the pinyin initials (a high byte before the terminator, both table bounds);
// rows of the view-order query (NULLs, texts, doubles, integers, too few
// columns) and group keys of any type, through task mode and row mode with
// ascending, descending and custom group orders whose CompareGroup answers
// anything; and PinyinCompare on UTF-16 triples, which must stay antisymmetric
// and transitive. The sort must hand back a permutation of its records.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "category/TaskSortRecord.h"
#include "category/filter/PinyinCompare.h"
#include "category/list/ViewTaskListTestSupport.h"
#include "foundation/PinyinInitials.h"
#include "storage/sql/StorageStatement.h"

using namespace ZkTorvane;

namespace {

// Hands out the fuzz bytes front to back. Past the end each read gives 0, so a short input still
// makes a full run and the same bytes repeat it exactly.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    char16_t Unit() { return static_cast<char16_t>(Byte() << 8 | Byte()); }
    // Makes 0 to 4 units of arbitrary value, lone surrogates and zeros included. A first byte of 7
    // gives 7 % 5 = 2 units, which take four more bytes.
    std::u16string Text() {
        std::u16string text(Byte() % 5, u' ');
        for (char16_t& c : text) c = Unit();
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Keys and group answers both taken from the input as the sort asks for them.
class CFuzzKeys : public ICategoryViewGroupKeyCallback {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewGroupKeyCallback>;
    explicit CFuzzKeys(Input* input) : m_input(input) {}
    // One byte settles both the key's type, by its remainder, and its value, by its high bits.
    // Case 0 leaves the key as the caller prepared it.
    HRESULT TaskGroupKey(ITaskBasic*, ITaskPropertyList*, os::VARIANT* pKey) override {
        const uint8_t kind = m_input->Byte();
        switch (kind % 5) {
            case 0:
                break;
            case 1:
                // Only 0 to 15 can come out, so tasks often share a group: kind 51 has remainder 1
                // and gives key 3.
                pKey->vt = os::VT_I8, pKey->llVal = kind >> 4;
                break;
            case 2:
                pKey->vt = os::VT_R8;
                // Plain values lie 0.00003 apart, so keys can be nearly equal without being equal:
                // kind 12 gives 0.00003 and kind 17 gives 0.00006.
                pKey->dblVal =
                    kind & 0x80 ? std::numeric_limits<double>::quiet_NaN() : (kind >> 3) * 0.00003;
                break;
            case 3: {
                const char16_t text[] = {static_cast<char16_t>(u'a' + (kind >> 6)), 0};
                pKey->vt = os::VT_BSTR;
                pKey->bstrVal = os::SysAllocString(text);
                break;
            }
            default:
                pKey->vt = os::VT_NULL;
                break;
        }
        return S_OK;
    }
    // The answer ignores both keys and may contradict an earlier one. The sort must still end and
    // keep its records under such an inconsistent order.
    HRESULT CompareGroup(const os::VARIANT*, const os::VARIANT*, int32_t* pOrder) override {
        *pOrder = static_cast<int8_t>(m_input->Byte());
        return S_OK;
    }

protected:
    ~CFuzzKeys() = default;

private:
    Input* m_input;
};

void FillRows(Input& input, size_t tasks, CStorageStatement* rows) {
    CSqlResultSet& set = rows->GetResultRows();
    const int columns = 1 + input.Byte() % 6;
    set.SetColumnCount(columns);
    // With 3 tasks there are 0 to 6 rows with ids 0 to 4, so known ids can also repeat.
    for (size_t row = 0, count = input.Byte() % (tasks + 4); row < count; ++row) {
        set.AddInt64(input.Byte() % (tasks + 2));  // ids 0 and past the tasks: unknown
        for (int column = 1; column < columns; ++column) {
            const uint8_t kind = input.Byte();
            switch (kind % 5) {
                case 0:
                    set.AddNull();
                    break;
                case 1:
                    // The signed byte gives numbers of both signs: kind 251 is -5 and becomes
                    // -5000015.
                    set.AddInt64(static_cast<int8_t>(kind) * 1000003LL);
                    break;
                case 2:
                    set.AddDouble(kind & 0x80 ? std::numeric_limits<double>::quiet_NaN()
                                              : kind * 0.5);
                    break;
                default: {
                    const std::u16string text = input.Text();
                    set.AddText(text.data(), text.size());
                    break;
                }
            }
        }
    }
}

void SortRecords(Input& input) {
    const auto tasks = testing::MakeListTasks(1 + input.Byte() % 12);
    for (const auto& task : tasks) (void)task->SetStatusBits(input.Byte() % 13);
    uint32_t keys[kSortKeyCount];
    // Only the first keyCount entries of keys are ever written, so the span below must stop there.
    const uint32_t keyCount = input.Byte() % (kSortKeyCount + 1);
    for (uint32_t i = 0; i < keyCount; ++i) keys[i] = input.Byte();
    CTaskSortProperty property;
    property.FromKeys(std::span(keys, keyCount));
    CategoryViewGroupDescription group;
    if (input.Byte() & 1) {
        group.propertyIds = {input.Byte() % 24u, input.Byte() % 24u};
        group.groupOrder = input.Byte() % 3;
        // The callback draws on the same input as this function, so the bytes it takes depend on
        // how often the sort calls it.
        group.keyCallback = os::ComObject<CFuzzKeys>::Create(&input);
    }
    const bool rowMode = input.Byte() & 1;
    CStorageStatement rows(StatementId::kSelectTaskColumns);
    if (rowMode) FillRows(input, tasks.size(), &rows);
    const CTaskSortContext context(property, &group,
                                   rowMode ? TaskSortMode::kRow : TaskSortMode::kTask);
    std::vector<CTaskSortRecord> records;
    for (size_t i = 0; i < (rowMode ? rows.GetRowCount() : tasks.size()); ++i) {
        if (!rowMode) {
            records.push_back(context.MakeRecord(tasks[i].Get(), nullptr));
            continue;
        }
        const CSqlRow row = rows.GetRow(i);
        int64_t id = 0;
        // The id is used as an index just below, so an unreadable or unknown one must be dropped
        // first.
        if (!row.GetInt64(0, &id) || id < 1 || id > static_cast<int64_t>(tasks.size())) continue;
        records.push_back(context.MakeRecord(tasks[id - 1].Get(), &row));
    }
    std::vector<int64_t> before;
    // The ids are noted now because the sort rearranges records in place.
    for (const CTaskSortRecord& record : records) before.push_back(record.taskId);
    SortTaskRecords(context, &records);
    std::vector<int64_t> after;
    for (const CTaskSortRecord& record : records) after.push_back(record.taskId);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    // Sorted id lists compare as multisets, since row mode can hold a task twice: 2, 1, 2 may come
    // back in any order, but 1, 1, 2 means a lost record.
    if (before != after) std::abort();
}

void ComparePinyin(Input& input) {
    const std::u16string a = input.Text(), b = input.Text(), c = input.Text();
    const int ab = CompareNames(a, b), bc = CompareNames(b, c), ac = CompareNames(a, c);
    // Swapping the names must negate the result exactly, so 1 one way and -2 the other also fails.
    if (ab != -CompareNames(b, a)) std::abort();
    if (ab <= 0 && bc <= 0 && ac > 0) std::abort();
    // The check before lets a negative ac pass, so equality needs its own test.
    if (ab == 0 && bc == 0 && ac != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that ASan sees a read past the terminator.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string initials;
    if (zk::win32::GetPinyinInitials(text.c_str(), &initials) != 1) std::abort();
    // The call sees a C string, so the limit is strlen: for the bytes a, b, 0, c at most two
    // initials may come back.
    if (initials.size() > std::strlen(text.c_str())) std::abort();

    // The reader starts at the first byte again, so the names, the sort and the initials all draw
    // on the same data.
    Input input(data, size);
    ComparePinyin(input);
    SortRecords(input);
    return 0;
}
