// The start-up load of 1,000 categories (one sibling chain under the root, five
// views each) over 100,000 tasks: the category load command through the
// executor (kSelectCategories and kSelectCategoryViews, one task-order query per view, the tree and
// every view's rows handed to the category manager's side) against bare sqlite3
// reads of the same rows (the two tables stepped, one prepared order query
// stepped per view), in the same run and on the same file. Reports the time per
// view of both and "ratio" = kernel time / bare time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchFixtures.h"
#include "storage/category/CategoryLoadCommand.h"
#include "storage/sql/StorageStatement.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kCategories = 1000;
constexpr int kViewsPerCategory = 5;
constexpr int kTasks = 100000;

std::string SeedSql() {
    std::string sql = InOneTransaction(kCategories, [](int i) {
        const int id = i + 1;
        std::string row =
            "INSERT INTO Category(CategoryId,ParentId,NextId,Name,Description) "
            "VALUES(" +
            std::to_string(id) + ",-1," + std::to_string(id < kCategories ? id + 1 : -1) +
            ",'category " + std::to_string(id) + "','about it');";
        for (int type = 0; type < kViewsPerCategory; ++type)
            row += "INSERT INTO CategoryView(CategoryViewId,Type,CategoryId) VALUES(" +
                   std::to_string(id * kViewsPerCategory + type) + "," + std::to_string(type) +
                   "," + std::to_string(id) + ");";
        return row;
    });
    sql += InOneTransaction(kTasks, [](int i) {
        return "INSERT INTO TaskBase(TaskId,Type,Status,CategoryId,Name) VALUES(" +
               std::to_string(i + 1) + ",1,7," + std::to_string(i % kCategories + 1) + ",'file_" +
               std::to_string(i) + ".bin');";
    });
    return sql;
}

// A category or a view as the manager's side keeps it.
class CThing : public os::IUnknown {
public:
    using Interfaces = os::InterfaceMap<os::IUnknown>;

protected:
    virtual ~CThing() = default;
};

// The category manager's side of the load: it keeps the objects and reads every
// row of every view's order query.
class BenchCategories final : public ICategoryLoadTarget {
public:
    uint32_t GetStateWord() override { return m_state; }
    os::IUnknown* CreateLoadedCategory(const CategoryRowValues& row) override {
        return (m_categories[row.id] = os::ComObject<CThing>::Create()).Get();
    }
    os::IUnknown* AssignViewId(int32_t categoryId, int32_t, int32_t viewId) override {
        if (categoryId != -1 && !m_categories.count(categoryId)) return nullptr;
        return (m_views[viewId] = os::ComObject<CThing>::Create()).Get();
    }
    void ApplyViewOrder(os::IUnknown*, const CStorageStatement* rows, const std::vector<uint64_t>&,
                        int64_t) override {
        if (!rows) return;
        for (size_t i = 0; i < rows->GetRowCount(); ++i) {
            int64_t id = 0;
            rows->GetRow(i).GetInt64(0, &id);
            benchmark::DoNotOptimize(id);
        }
        taskRows += rows->GetRowCount();
    }
    void AssignPendingTasks() override { m_state |= kCategoriesLoadedBits; }
    void StoreNewViews() override {}
    std::unique_ptr<CStorageStatement> BuildViewOrderQuery(int32_t categoryId, int32_t, int32_t,
                                                           int64_t) override {
        auto query = std::make_unique<CStorageStatement>(StatementId::kSelectTaskColumns);
        CSqlFragment filter(CSqlLiteral(u"CategoryId = "));
        filter.AppendInt64(categoryId);
        query->SetTextParam(1, CSqlFragment(CSqlLiteral(u"Name")));
        query->SetTextParam(2, filter);
        return query;
    }

    size_t taskRows = 0;

private:
    uint32_t m_state = 0;
    std::unordered_map<int32_t, os::ComPtr<CThing>> m_categories;
    std::unordered_map<int32_t, os::ComPtr<CThing>> m_views;
};

size_t Kernel(CommandHost& host, CSecretSealer* sealer) {
    BenchCategories categories;
    auto command = std::make_unique<CCategoryLoadCommand>(&categories, sealer);
    if (command->QueueStatements() != 0) std::abort();
    if (FAILED(host.executor().Submit(std::move(command)))) std::abort();
    host.Drain();
    return categories.taskRows;
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    return statement;
}

// Reads every column of every row.
void StepAll(sqlite3_stmt* statement) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
                benchmark::DoNotOptimize(sqlite3_column_text16(statement, c));
            else
                benchmark::DoNotOptimize(sqlite3_column_int64(statement, c));
        }
    }
}

size_t Bare(sqlite3* db) {
    sqlite3_stmt* categories =
        Prepare(db,
                "SELECT CategoryId,ParentId,NextId,Status,Name,Description,DefaultPath,IconIndex,"
                "IconPath,UserName,Password,AccountPassword,Password_v2 FROM Category");
    StepAll(categories);
    sqlite3_finalize(categories);
    sqlite3_stmt* views = Prepare(db,
                                  "SELECT CategoryViewId,Type,CategoryId,Visible,"
                                  "OperationFlag,OrderData,SortProperty FROM CategoryView");
    std::vector<int> viewCategories;
    while (sqlite3_step(views) == SQLITE_ROW)
        viewCategories.push_back(sqlite3_column_int(views, 2));
    sqlite3_finalize(views);
    sqlite3_stmt* order = Prepare(db, "SELECT TaskId,Name FROM TaskBase WHERE CategoryId = ?1");
    size_t rows = 0;
    for (int category : viewCategories) {
        sqlite3_reset(order);
        sqlite3_bind_int(order, 1, category);
        while (sqlite3_step(order) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(order, 0));
            ++rows;
        }
    }
    sqlite3_finalize(order);
    return rows;
}

void BM_CategoryLoad(benchmark::State& state) {
    TaskDatabase db("zk_category_load_bench_", SeedSql());
    CommandHost host(&db.set);
    size_t rows = 0;
    CompareKernelToBare(
        state, "view", kCategories * kViewsPerCategory,
        [&] {
            const auto start = Clock::now();
            rows = Kernel(host, &db.set.GetSealer());
            return Seconds(Clock::now() - start);
        },
        [&] {
            const auto start = Clock::now();
            if (Bare(db.handle()) != rows) std::abort();
            return Seconds(Clock::now() - start);
        });
}
// Each view's order query scans all of TaskBase (no index leads with
// CategoryId), so one load takes long: one iteration is enough.
BENCHMARK(BM_CategoryLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
