// A keyword search over a view description, against a small task database the
// input fills: task names and BitTorrent display names of a few characters
// ("%", "_", "'", "$", non-ASCII among them), categories with and without user
// names, statuses, recycle states; a description of any view type, category
// id and user name; a keyword and a kind. The search's SQL (the description's
// filter spliced, the keyword bound as a pattern) must agree with the filter in
// memory: every task found matches CTaskFilterAnd::Match on its loaded basic,
// and every task that matches and whose text contains the keyword is found
// (background tasks aside).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "category/CategoryViewDescription.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "storage/schema/TableVersionRegistry.h"
#include "storage/sql/SqliteDatabase.h"
#include "storage/sql/StatementTable.h"
#include "storage/task/LoadedTaskBasics.h"
#include "storage/task/TaskSearchLoadCommand.h"
#include "task/TaskCategoryTestSupport.h"
#include "task/basic/TaskBasic.h"
#include "task/load/LoadedTaskBasic.h"

using namespace ZkTorvane;

namespace {

constexpr int kCategories = 4;
const char16_t* const kUserNames[] = {u"", u"alice", u"O'Neil", u"ALICE"};
const char16_t kAlphabet[] = u"abcAB%_'$ \u00e9\u4e2d";
constexpr size_t kAlphabetSize = sizeof(kAlphabet) / sizeof(kAlphabet[0]) - 1;
// Stored statuses a task loads with unchanged (the load stops a running one and
// ends seeding, while the SQL reads the stored value).
constexpr int32_t kStatuses[] = {0, 1, 7, 8, 9};
constexpr int64_t kRecycleStates[] = {0, -1, 12345, -12345};

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    template <class T, size_t N>
    const T& Pick(const T (&values)[N]) {
        return values[Byte() % N];
    }
    std::u16string Text(size_t maxLength) {
        std::u16string text(Byte() % (maxLength + 1), u'a');
        for (char16_t& c : text) c = kAlphabet[Byte() % kAlphabetSize];
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A text as the kernel stores it, as an SQL expression: the characters and
// their terminator, in the file's UTF-16 encoding; the empty text without one.
std::string Stored(const std::u16string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    if (text.empty()) return "''";
    std::string out = "CAST(X'";
    for (char16_t c : text + u'\0') {
        for (int byte : {c & 0xFF, c >> 8}) {
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out + "' AS TEXT)";
}

class CDatabase {
public:
    CDatabase() {
        auto folder = os::CreateTemporaryDirectory(u"zk_fuzz_view_search_");
        CSqliteDatabase db;
        if (!folder || !db.Open(*folder + u"/TaskDb.dat")) std::abort();
        m_set.Open(db.Detach(), true, StatementTable, SqlMacroTable);
        m_set.Verify();
        if (m_set.GetState() != CStatementSet::kVerified) std::abort();
        Exec("PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY");
    }
    void Exec(const std::string& sql) {
        if (sqlite3_exec(m_set.GetHandle(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
    }
    CStatementSet& Set() { return m_set; }

private:
    CTableVersionRegistry m_set;
};

struct StoredTask {
    std::u16string name;
    std::u16string displayName;  // BitTorrent tasks only
    int32_t type = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CDatabase* database = new CDatabase();
    Input in(data, size);
    database->Exec("DELETE FROM TaskBase; DELETE FROM BtTask; DELETE FROM Category");

    std::vector<os::ComPtr<CTaskCategoryDouble>> categories;
    for (int id = 0; id < kCategories; ++id) {
        const char16_t* user = in.Pick(kUserNames);
        categories.push_back(os::ComObject<CTaskCategoryDouble>::Create(id, user));
        database->Exec("INSERT INTO Category(CategoryId, ParentId, NextId, UserName) VALUES(" +
                       std::to_string(id) + ", -1, -1, " + Stored(user) + ")");
    }
    std::vector<StoredTask> tasks(1 + in.Byte() % 12);
    for (size_t i = 0; i < tasks.size(); ++i) {
        StoredTask& task = tasks[i];
        task.type = 1 + in.Byte() % 3;
        task.name = in.Text(5);
        const int32_t category = static_cast<int32_t>(in.Byte() % (kCategories + 1)) - 1;
        database->Exec(
            "INSERT INTO TaskBase(TaskId, Type, Status, Name, CategoryId, RemovingToRecycleTime, "
            "UserRead, Playable) VALUES(" +
            std::to_string(i + 1) + ", " + std::to_string(task.type) + ", " +
            std::to_string(in.Pick(kStatuses)) + ", " + Stored(task.name) + ", " +
            std::to_string(category) + ", " + std::to_string(in.Pick(kRecycleStates)) + ", " +
            std::to_string(in.Byte() % 2) + ", " + std::to_string(in.Byte() % 2) + ")");
        if (task.type == 2) {
            task.displayName = in.Text(5);
            database->Exec("INSERT INTO BtTask(TaskId, DisplayName) VALUES(" +
                           std::to_string(i + 1) + ", " + Stored(task.displayName) + ")");
        }
    }

    os::ComPtr<CCategoryViewDescription> description =
        os::ComObject<CCategoryViewDescription>::Create(nullptr);
    (void)description->SetViewType(in.Byte() % 8);
    const uint32_t categoryIds[] = {CCategoryViewDescription::kNoId, 0, 1, 2, 3, 99};
    (void)description->SetCategoryId(in.Pick(categoryIds));
    (void)description->SetCategoryUserName(in.Pick(kUserNames));
    const bool byDisplayName = in.Byte() % 2 != 0;
    const std::u16string keyword = in.Text(3);
    std::unique_ptr<CTaskFilterAnd> filter = description->BuildTaskFilter();
    CTaskFilterSql sql;
    filter->AppendSql(&sql);

    // The basic of every stored task, as the search's loader makes it.
    auto loaded = [&](const CStorageStatement& rows, auto&& each) {
        for (size_t i = 0; i < rows.GetRowCount(); ++i) {
            CLoadedTaskBasicRow row;
            if (!ReadLoadedTaskBasicRow(rows.GetRow(i), &row)) std::abort();
            os::ComPtr<CTaskBasic> basic;
            if (FAILED(CreateLoadedTaskBasic(nullptr, row, &basic))) std::abort();
            if (row.categoryId >= 0) basic->SetCategory(categories[row.categoryId].Get());
            each(row.taskId, *basic);
            basic->SetCategory(nullptr);
        }
    };
    auto search = [&](const std::u16string& text, const CTaskFilterSql& within) {
        auto rows = byDisplayName ? CTaskSearchLoadCommand::BuildDisplayNameSearchRows(text, within)
                                  : CTaskSearchLoadCommand::BuildNameSearchRows(text, within);
        if (!rows || !database->Set().Execute(rows.get())) std::abort();
        return rows;
    };

    std::set<int64_t> found;
    loaded(*search(keyword, sql), [&](int64_t id, const CTaskBasic& basic) {
        if (id < 1 || id > static_cast<int64_t>(tasks.size()) || !found.insert(id).second)
            std::abort();
        if (!filter->Match(basic)) std::abort();
    });
    // Every task whose searched text holds the keyword as it stands and which the
    // filter selects in memory was found (LIKE finds at least the plain substring),
    // but background tasks, which no view lists and no search finds.
    loaded(*search(u"", CTaskFilterSql{}), [&](int64_t id, const CTaskBasic& basic) {
        const StoredTask& task = tasks[static_cast<size_t>(id - 1)];
        const std::u16string& text = byDisplayName ? task.displayName : task.name;
        if (text.find(keyword) != std::u16string::npos && !basic.IsBackgroundFlag() &&
            filter->Match(basic) && !found.count(id))
            std::abort();
    });
    return 0;
}
