#include "task/load/TaskLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "storage/StorageTestSupport.h"
#include "storage/task/TaskRowSupport.h"
#include "storage/task/TaskStorageCommand.h"
#include "task/TaskCoreTestSupport.h"
#include "task/load/LoadingTaskBasic.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

constexpr int64_t kId = 7;

// An extra as the loader fills it: the record on a CFakeExtra, the rest kept.
struct CExtraDouble final : ILoadedExtra {
    ITaskExtraCore* GetCore() override { return core.Get(); }
    void LoadChannelSizes(const std::array<uint64_t, kDownloadChannelCount>& s) override {
        sizes = s;
    }
    void SetBlocks(std::vector<CLoadedBlock> b) override { blocks = std::move(b); }
    bool SetProxyRecord(uint32_t mask, std::span<const uint8_t> record) override {
        proxies.emplace_back(mask, std::vector<uint8_t>(record.begin(), record.end()));
        return true;
    }
    void MarkProxyColumnUnopened() override {}
    void LoadUserData(std::span<const uint8_t> bytes) override {
        userData.assign(bytes.begin(), bytes.end());
    }
    os::ComPtr<CFakeExtra> core;
    std::array<uint64_t, kDownloadChannelCount> sizes{};
    std::vector<CLoadedBlock> blocks;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> proxies;
    std::vector<uint8_t> userData;
};

// One family for every type: CFakeTask objects, the first family column
// (Url, SeedFile) as the family's field, file rows logged. Also the report.
class CFamilyDouble : public ITaskLoadFamily, public ITaskLoadReport {
public:
    HRESULT CreateTaskForBasic(CTaskBasic* basic, CTaskT** ppTask) override {
        if (FAILED(taskResult)) return taskResult;
        auto task = os::ComObject<CFakeTask>::Create(&log);
        task->SetTaskBasic(basic);
        basic->SetTaskObject(task.Get());
        *ppTask = task.Get();
        return S_OK;
    }
    HRESULT CreateExtraForTask(CTaskT* task, ILoadedExtra** ppExtra) override {
        if (FAILED(extraResult)) return extraResult;
        auto& extra = extras[task];
        extra = std::make_unique<CExtraDouble>();
        extra->core = os::ComObject<CFakeExtra>::Create(&log);
        task->SetExtra(extra->core.Get());
        *ppExtra = extra.get();
        return S_OK;
    }
    ILoadedExtra* FindExtra(CTaskT* task) override {
        return extras.count(task) ? extras[task].get() : nullptr;
    }
    void ReadBaseColumns(CTaskT*, CTaskRowReader& row) override { row.ReadText(&familyText); }
    void ReadDetailColumns(CTaskT*, ILoadedExtra*, CTaskRowReader& row, CSecretSealer&) override {
        row.ReadInt64(&familyDetail);
    }
    void ReadFileDownload(CTaskT*, uint32_t index, bool download, bool) override {
        log.push_back("file " + std::to_string(index) + " " + std::to_string(download));
    }
    void ReadFileDetails(ILoadedExtra*, uint32_t index, CTaskRowReader&) override {
        log.push_back("file details " + std::to_string(index));
    }
    void FinishFileDetails(CTaskT*, ILoadedExtra*) override { log.push_back("files done"); }

    ITaskLoadFamily* GetLoadFamily(uint32_t type) override { return type <= 3 ? this : nullptr; }
    void RegisterTask(CTaskBasic* b) override {
        log.push_back(Event("register", b));
        if (onRegister) onRegister(b);
    }
    void OnTaskLoaded(CTaskBasic* b) override {
        log.push_back(Event("loaded", b));
        if (onLoaded) std::exchange(onLoaded, nullptr)();
    }
    void OnTaskLoadFailed(CTaskBasic* b, HRESULT result) override {
        log.push_back(Event("failed", b));
        failures.push_back(result);
    }
    void OnNothingToLoad(HRESULT) override { log.push_back("nothing"); }
    void OnLoadCompleted(HRESULT) override { log.push_back("completed"); }

    static std::string Event(const char* what, CTaskBasic* b) {
        return std::string(what) + " " + std::to_string(b->GetTaskId());
    }

    std::map<CTaskT*, std::unique_ptr<CExtraDouble>> extras;
    HRESULT taskResult = S_OK;
    HRESULT extraResult = S_OK;
    std::vector<HRESULT> failures;
    std::u16string familyText;
    int64_t familyDetail = 0;
    std::vector<std::string> log;
    // Run once, at the next task loaded.
    std::function<void()> onLoaded;
    // Run at each registration, where the task manager may trim.
    std::function<void(CTaskBasic*)> onRegister;
};

class TaskLoaderTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The basic and its task hold each other until the task is unloaded.
        for (auto& basic : basics) basic->SetTaskObject(nullptr);
    }

    os::ComPtr<ILoadingTask> Basic(int64_t id, uint32_t type) {
        os::ComPtr<CTaskBasic> basic;
        EXPECT_EQ(CTaskBasic::Create(nullptr, &basic), S_OK);
        basic->SetTaskId(id);
        basic->SetType(type);
        basics.push_back(basic);
        return os::ComPtr<ILoadingTask>(os::ComObject<CLoadingTaskBasic>::Create(basic.Get()));
    }
    static void AddRow(CTaskLoadStatement* s, int columns, std::vector<int64_t> values) {
        CSqlResultSet& rows = s->GetResultRows();
        rows.SetColumnCount(columns);
        for (int i = 0; i < columns; ++i) {
            if (i < int(values.size()))
                rows.AddInt64(values[i]);
            else
                rows.AddNull();
        }
    }

    CFamilyDouble family;
    CSecretSealer sealer;
    os::ComPtr<CTaskLoader> loader = os::ComObject<CTaskLoader>::Create(&family, &sealer);
    std::vector<os::ComPtr<CTaskBasic>> basics;
};

std::vector<uint8_t> Block(uint64_t start, uint64_t end, uint32_t channel) {
    std::vector<uint8_t> bytes(24);
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(start >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[8 + i] = uint8_t(end >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[16 + i] = uint8_t(channel >> (8 * i));
    return bytes;
}

TEST_F(TaskLoaderTest, StoredRowsLoadBackIntoTheTaskAndItsExtra) {
    testing::TestDatabase db;
    ASSERT_TRUE(db.OpenVerified());
    CStorageStatement insert(StatementId::kInsertTaskBase);
    insert.SetInt64Param(0, kId);
    insert.SetInt32Param(1, 1);
    insert.SetInt32Param(2, 7);
    insert.SetTextValueFromString(3, u"/data/down/");
    insert.SetInt64Param(4, 900);  // TotalReceiveSize
    insert.SetInt64Param(5, 300);  // TotalSendSize
    insert.SetInt64Param(6, 800);  // TotalReceiveValidSize
    insert.SetInt64Param(7, 0);    // TotalUploadSize
    insert.SetInt64Param(8, int64_t{3} << 24);
    insert.SetInt32Param(9, 1);
    insert.SetInt64Param(10, 42);  // DownloadingPeriod
    insert.SetInt64Param(11, -1);  // background: no recycle stamp
    insert.SetInt32Param(12, 17);  // FailureErrorCode
    insert.SetTextValueFromString(13, u"http://host/file.bin");
    insert.SetInt64Param(15, 1000);
    insert.SetTextValueFromString(16, u"file.bin");
    insert.SetTextValueFromString(19, u"about it");
    insert.SetInt32Param(22, 3);  // CreationRequestType
    insert.SetInt32Param(26, 2);  // FileSafetyFlag
    const std::vector<uint8_t> blocks = [] {
        auto a = Block(0, 100, 0), b = Block(200, 250, 4);
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }();
    insert.SetBlobValueFromVector(28, blocks);
    insert.SetInt32Param(29, 1);  // OpenOnComplete
    insert.SetInt32Param(30, 9);  // SpecialType
    insert.SetInt32Param(45, 0);
    ASSERT_TRUE(db.set.Execute(&insert));
    ASSERT_TRUE(testing::Exec(db.db(),
                              "INSERT INTO P2spTask(TaskId, OriginResourceRetryInterval) "
                              "VALUES(7, 30)"));
    ASSERT_TRUE(testing::Exec(db.db(),
                              "UPDATE TaskBase SET UserData=X'00FF0A', "
                              "StatusChangeTime=83886080 WHERE TaskId=7"));
    // The proxy column as the property update writes it: sealed.
    static const uint8_t serialized[] = {1, 2, 3, 4};
    const TaskProxyEntry proxy{2, serialized};
    std::vector<uint8_t> sealedProxy;
    ASSERT_EQ(db.set.GetSealer().SealBlob(BuildProxyBlob({&proxy, 1}), &sealedProxy), S_OK);
    CStorageStatement update(StatementId::kUpdateTaskBaseProxy);
    update.SetBlobValueFromVector(0, sealedProxy);
    update.SetInt64Param(1, kId);
    ASSERT_TRUE(db.set.Execute(&update));

    // Task 8 has no rows: it stays without a task object and is reported failed.
    os::ComPtr<ILoadingTask> task = Basic(kId, 1), other = Basic(8, 1);
    ILoadingTask* tasks[] = {task.Get(), other.Get()};
    {
        CTaskLoadStatement statement(kP2spTableGroup, kAllColumns);
        statement.SetTasks(tasks);
        EXPECT_EQ(task->GetLoadingMarks(), kLoadingBaseMark | kLoadingDetailMark);
        ASSERT_TRUE(db.set.Execute(&statement));
        auto owner = os::ComObject<CTaskLoader>::Create(&family, &db.set.GetSealer());
        ASSERT_TRUE(owner->ReadTaskRows(&statement));
    }
    EXPECT_EQ(task->GetLoadingMarks(), 0);
    EXPECT_EQ(family.log, (std::vector<std::string>{"register 7", "loaded 7", "failed 8"}));
    EXPECT_EQ(basics[1]->GetTaskObject(), nullptr);
    CTaskT* loaded = basics[0]->GetTaskObject();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(basics[0]->GetLoadLevel(), 2u);
    const CTaskRecord& r = *loaded->GetTaskRecord();
    EXPECT_EQ(r.savePath, u"/data/down/");
    EXPECT_EQ(r.name, u"file.bin");
    EXPECT_EQ(r.description, u"about it");
    EXPECT_EQ(r.totalReceiveSize, 900u);
    EXPECT_EQ(r.totalSendSize, 300u);
    EXPECT_EQ(r.totalReceiveValidSize, 800u);
    EXPECT_EQ(r.resourceSize, 1000u);
    EXPECT_EQ(r.creationTime.GetValue(), uint64_t{3} << 24);
    EXPECT_EQ(r.downloadingPeriod, 42u);
    EXPECT_EQ(r.removingToRecycleTime.GetValue(), 0u);
    EXPECT_EQ(r.fileSafetyFlag, 2u);
    EXPECT_TRUE(r.flags & kTaskRecordFileCreated);
    EXPECT_TRUE(r.IsCommitted());
    EXPECT_EQ(family.familyText, u"http://host/file.bin");

    CExtraDouble& extra = *family.extras.begin()->second;
    const CTaskExtraRecord& e = *extra.core->GetExtraRecord();
    EXPECT_EQ(e.failureErrorCode, 17u);
    EXPECT_EQ(e.specialType, 9u);
    EXPECT_EQ(e.flagWord, kExtraRecordOpenOnComplete);
    EXPECT_EQ(e.creationRequestType, 3u);
    EXPECT_EQ(e.statusChangeTime.GetValue(), uint64_t{5} << 24);
    EXPECT_EQ(extra.sizes, (std::array<uint64_t, 5>{100, 0, 0, 0, 50}));
    ASSERT_EQ(extra.blocks.size(), 2u);
    EXPECT_EQ(extra.blocks[1].start, 200u);
    ASSERT_EQ(extra.proxies.size(), 1u);
    EXPECT_EQ(extra.proxies[0].first, 2u);
    EXPECT_EQ(extra.proxies[0].second, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(extra.userData, (std::vector<uint8_t>{0x00, 0xFF, 0x0A}));
    EXPECT_EQ(family.familyDetail, 30);
}

TEST_F(TaskLoaderTest, SkipsRowsOfUnknownTasksAndOfAnotherFamilyWhoseTaskFails) {
    os::ComPtr<ILoadingTask> p2sp = Basic(1, 1), emule = Basic(2, 3);
    ILoadingTask* tasks[] = {p2sp.Get(), emule.Get()};
    CTaskLoadStatement statement(kP2spTableGroup, kBaseColumns);
    statement.SetTasks(tasks);
    AddRow(&statement, 25, {99});
    AddRow(&statement, 25, {2});
    // A size column holding text leaves the field as it was.
    CSqlResultSet& rows = statement.GetResultRows();
    rows.AddInt64(1);
    for (int i = 1; i < 25; ++i) rows.AddText(u"x", 1);
    ASSERT_TRUE(loader->ReadTaskRows(&statement));
    EXPECT_EQ(family.log, (std::vector<std::string>{"register 1", "loaded 1", "failed 2"}));
    EXPECT_EQ(basics[1]->GetTaskObject(), nullptr);
    const CTaskRecord& r = *basics[0]->GetTaskObject()->GetTaskRecord();
    EXPECT_EQ(r.resourceSize, 0u);
    EXPECT_EQ(r.name, u"x");
}

// Which listed tasks hear that they failed depends on the ids their rows
// carried, whatever the rows' order, repeats or strangers (a damaged file).
TEST_F(TaskLoaderTest, AListedTaskWithoutItsRowFailsWhateverOtherRowsCame) {
    struct Case {
        const char* what;
        std::vector<int64_t> listed;  // P2SP tasks, but 9 is eD2k
        std::vector<int64_t> rows;
        std::vector<std::string> failed;
    } cases[] = {
        {"every row", {1, 2}, {1, 2}, {}},
        {"rows out of order", {1, 2, 3}, {3, 1, 2}, {}},
        {"a stranger in place of a listed row", {1, 2}, {1, 3}, {"failed 2"}},
        {"a repeated row in place of a listed one", {1, 2}, {1, 1}, {"failed 2"}},
        {"a task listed twice", {1, 1, 2}, {2, 1}, {}},
        {"a row of another family's task", {1, 9}, {1, 9}, {"failed 9"}},
        {"no row", {1, 2}, {}, {"failed 1", "failed 2"}},
        {"no task", {}, {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        family.log.clear();
        std::map<int64_t, os::ComPtr<ILoadingTask>> made;
        std::vector<ILoadingTask*> tasks;
        for (int64_t id : c.listed) {
            auto& task = made[id];
            if (!task) task = Basic(id, id == 9 ? 3 : 1);
            tasks.push_back(task.Get());
        }
        CTaskLoadStatement statement(kP2spTableGroup, kBaseColumns);
        statement.SetTasks(tasks);
        for (int64_t id : c.rows) AddRow(&statement, 25, {id});
        ASSERT_TRUE(loader->ReadTaskRows(&statement));
        std::vector<std::string> failed;
        for (const std::string& e : family.log)
            if (e.rfind("failed", 0) == 0) failed.push_back(e);
        EXPECT_EQ(failed, c.failed);
        for (auto& [id, task] : made)
            CLoadingTaskBasic::BasicOf(task.Get())->SetTaskObject(nullptr);
    }
}

// A task counts as planned for a load only while the load's command lives:
// refused at submission, dropped at the shut-down or run to its end, the
// count comes back to none, so that a later trim may unload the task.
TEST_F(TaskLoaderTest, ALoadNoLongerCountsAsPlannedOnceItsCommandIsGone) {
    testing::TestDatabase db;
    ASSERT_TRUE(db.OpenVerified());
    struct Case {
        const char* what;
        bool start;  // the executor runs
        bool stop;   // ... and is stopping
    } cases[] = {
        {"refused at submission", false, false},
        {"dropped at the shut-down", true, true},
        {"run", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zk::testing::CommandHost host;
        host.SetStatementSet(&db.set);
        if (c.start) {
            ASSERT_TRUE(host.Init());
        }
        if (c.stop) host.executor().SignalStop();
        CTaskBasic* basic = CLoadingTaskBasic::BasicOf(Basic(int64_t(basics.size() + 1), 1).Get());
        auto command = std::make_unique<CTaskLoadCommand>(loader.Get());
        ASSERT_EQ(command->LoadTask(os::ComObject<CLoadingTaskBasic>::Create(basic).Get(), 0), 0);
        EXPECT_TRUE(basic->HasPlannedLoads());
        const HRESULT submitted = host.executor().Submit(std::move(command));
        if (!c.stop) {
            EXPECT_EQ(SUCCEEDED(submitted), c.start);
        }
        if (c.start && !c.stop) {
            ASSERT_TRUE(zk::testing::PumpUntil(
                [&] { return !family.log.empty() && family.log.back() == "completed"; }));
        }
        host.executor().Shutdown();
        EXPECT_FALSE(basic->HasPlannedLoads());
        EXPECT_EQ(basic->GetFlags() & CTaskBasic::kLoadingMarks, 0);
    }
}

TEST_F(TaskLoaderTest, ATaskWhoseObjectOrExtraCannotBeMadeIsReportedFailedOnce) {
    struct Case {
        const char* what;
        int32_t group;
        uint32_t type;
        HRESULT taskResult;
        HRESULT extraResult;
    } cases[] = {
        {"no task object", kP2spTableGroup, 1, E_OUTOFMEMORY, S_OK},
        {"no extra", kP2spTableGroup, 1, S_OK, E_FAIL},
        {"no BitTorrent extra", kBtTaskTableGroup, 2, S_OK, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        family.log.clear();
        family.failures.clear();
        family.taskResult = c.taskResult;
        family.extraResult = c.extraResult;
        os::ComPtr<ILoadingTask> task = Basic(int64_t(basics.size() + 1), c.type);
        ILoadingTask* tasks[] = {task.Get()};
        CTaskLoadStatement statement(c.group, kAllColumns);
        statement.SetTasks(tasks);
        AddRow(&statement, 60, {int64_t(basics.size())});
        ASSERT_TRUE(loader->ReadTaskRows(&statement));
        // BitTorrent task rows are read with the file rows of their level.
        CTaskLoadStatement files(kBtFileTableGroup, kAllColumns);
        files.SetTasks(tasks);
        if (c.group == kBtTaskTableGroup) {
            ASSERT_TRUE(loader->ReadTaskRows(&files));
        }
        EXPECT_EQ(family.log, std::vector<std::string>{"failed " + std::to_string(basics.size())});
        EXPECT_EQ(family.failures,
                  std::vector<HRESULT>{FAILED(c.taskResult) ? c.taskResult : c.extraResult});
    }
}

TEST_F(TaskLoaderTest, ABitTorrentTaskWaitsForTheFileRowsOfItsOwnLevel) {
    os::ComPtr<ILoadingTask> baseOnly = Basic(1, 2), both = Basic(2, 2);
    ILoadingTask* baseList[] = {baseOnly.Get()};
    ILoadingTask* bothList[] = {both.Get()};
    CTaskLoadStatement baseRows(kBtTaskTableGroup, kBaseColumns);
    baseRows.SetTasks(baseList);
    AddRow(&baseRows, 19, {1});
    CTaskLoadStatement bothRows(kBtTaskTableGroup, kAllColumns);
    bothRows.SetTasks(bothList);
    AddRow(&bothRows, 40, {2});
    CTaskLoadStatement baseFiles(kBtFileTableGroup, kBaseColumns);
    baseFiles.SetTasks(baseList);
    AddRow(&baseFiles, 3, {1, 4, 1});
    CTaskLoadStatement bothFiles(kBtFileTableGroup, kAllColumns);
    bothFiles.SetTasks(bothList);
    AddRow(&bothFiles, 3, {2, 0, 0});

    ASSERT_TRUE(loader->ReadTaskRows(&baseRows));
    ASSERT_TRUE(loader->ReadTaskRows(&bothRows));
    EXPECT_TRUE(family.log.empty());
    // No task object before its file rows: a file statement that fails leaves none.
    EXPECT_EQ(basics[0]->GetTaskObject(), nullptr);
    EXPECT_EQ(basics[1]->GetTaskObject(), nullptr);
    ASSERT_TRUE(loader->ReadTaskRows(&baseFiles));
    // The both-levels task has no file rows yet: not reported by the base files.
    EXPECT_EQ(family.log, (std::vector<std::string>{"file 4 1", "register 1", "loaded 1"}));
    ASSERT_TRUE(loader->ReadTaskRows(&bothFiles));
    EXPECT_EQ(family.log,
              (std::vector<std::string>{"file 4 1", "register 1", "loaded 1", "file 0 0",
                                        "file details 0", "files done", "register 2", "loaded 2"}));
}

// The registration of one BitTorrent task may trim the others, whose file
// rows are read or whose file details are not finished yet: until each is
// reported, its task object cannot be unloaded.
TEST_F(TaskLoaderTest, BitTorrentTasksNotYetReportedCannotBeUnloaded) {
    os::ComPtr<ILoadingTask> first = Basic(1, 2), second = Basic(2, 2);
    ILoadingTask* tasks[] = {first.Get(), second.Get()};
    CTaskLoadStatement rows(kBtTaskTableGroup, kAllColumns);
    rows.SetTasks(tasks);
    AddRow(&rows, 40, {1});
    AddRow(&rows, 40, {2});
    CTaskLoadStatement files(kBtFileTableGroup, kAllColumns);
    files.SetTasks(tasks);
    AddRow(&files, 3, {1, 0, 0});
    AddRow(&files, 3, {2, 0, 0});
    std::vector<int> unloadable;
    family.onRegister = [&](CTaskBasic* registered) {
        if (registered == basics[0].Get())
            unloadable.push_back(basics[1]->GetTaskObject()->CanUnload());
    };
    ASSERT_TRUE(loader->ReadTaskRows(&rows));
    ASSERT_TRUE(loader->ReadTaskRows(&files));
    EXPECT_EQ(unloadable, std::vector<int>{0});
    EXPECT_EQ(basics[1]->GetTaskObject()->CanUnload(), 1) << "still held after its report";
}

TEST_F(TaskLoaderTest, ABaseLoadedTaskReadsOnlyTheDetailOfABothLevelsRow) {
    os::ComPtr<ILoadingTask> task = Basic(1, 1);
    ILoadingTask* tasks[] = {task.Get()};
    CTaskLoadStatement base(kP2spTableGroup, kBaseColumns);
    base.SetTasks(tasks);
    AddRow(&base, 25, {1, 0, 0, 0, 0, 0, 0, 555});
    ASSERT_TRUE(loader->ReadTaskRows(&base));
    CTaskLoadStatement both(kP2spTableGroup, kAllColumns);
    both.SetTasks(tasks);
    std::vector<int64_t> row(57, 0);
    row[0] = 1;
    row[7] = 777;  // ResourceSize: the base part is not read again
    row[25] = 12;  // FailureErrorCode, the first detail column
    row[41] = 31;  // the first family detail column
    AddRow(&both, 57, row);
    ASSERT_TRUE(loader->ReadTaskRows(&both));
    EXPECT_EQ(basics[0]->GetTaskObject()->GetTaskRecord()->resourceSize, 555u);
    const CExtraDouble& extra = *family.extras.begin()->second;
    EXPECT_EQ(extra.core->record.failureErrorCode, 12u);
    EXPECT_EQ(family.familyDetail, 31);
}

TEST_F(TaskLoaderTest, ACompletedP2spTaskWithoutSizeTakesItsFileSize) {
    zk::testing::TempDir dir;
    const std::u16string savePath = dir.File(u"");
    testing::WriteFileBytes(savePath + u"there.bin", std::vector<char>(1234, 'x'));
    struct Case {
        const char16_t* name;
        uint32_t status;
        uint64_t size;
        bool created;
    } cases[] = {
        {u"there.bin", 8, 1234, true},
        {u"there.bin", 7, 0, false},    // not completed
        {u"missing.bin", 8, 0, false},  // keeps 0 and FileCreated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.created ? " there" : " missing"));
        os::ComPtr<ILoadingTask> task = Basic(int64_t(basics.size() + 1), 1);
        basics.back()->SetStatusBits(c.status);
        ILoadingTask* tasks[] = {task.Get()};
        CTaskLoadStatement statement(kP2spTableGroup, kBaseColumns);
        statement.SetTasks(tasks);
        CSqlResultSet& rows = statement.GetResultRows();
        rows.SetColumnCount(25);
        rows.AddInt64(int64_t(basics.size()));
        rows.AddText(savePath.data(), savePath.size());
        rows.AddText(c.name, std::char_traits<char16_t>::length(c.name));
        for (int i = 3; i < 25; ++i) rows.AddNull();
        ASSERT_TRUE(loader->ReadTaskRows(&statement));
        const CTaskRecord& r = *basics.back()->GetTaskObject()->GetTaskRecord();
        EXPECT_EQ(r.resourceSize, c.size);
        EXPECT_EQ((r.flags & kTaskRecordFileCreated) != 0, c.created);
    }
}

TEST_F(TaskLoaderTest, APendingTaskWhoseFirstLoadFailedIsReportedFailed) {
    os::ComPtr<ILoadingTask> task = Basic(1, 1);
    // Another command is loading its base columns; that load will fail.
    task->SetLoadingMarks(kLoadingBaseMark);
    CTaskLoadCommand command(loader.Get());
    EXPECT_EQ(command.LoadTask(task.Get(), 0), 0);
    task->ClearLoadingMarks(kLoadingBaseMark);
    command.OnCompleted(S_OK);
    EXPECT_EQ(family.log, (std::vector<std::string>{"failed 1", "completed"}));
}

// A load that ends before it ran, or whose statement fails, reports each
// listed task it did not read with that failure before its end; a task read
// before the failure stays loaded.
TEST_F(TaskLoaderTest, EachListedTaskNotReadFailsWithTheLoadsFailure) {
    testing::TestDatabase db;
    ASSERT_TRUE(db.OpenVerified());
    ASSERT_TRUE(testing::Exec(db.db(),
                              "INSERT INTO TaskBase(TaskId, Type, Status, Name, Url) "
                              "VALUES(1, 1, 7, 'f1', 'http://h/1');"
                              "INSERT INTO P2spTask(TaskId) VALUES(1); DROP TABLE BtTask;"));
    const os::ComPtr<ILoadingTask> p2sp = Basic(1, 1), bt = Basic(3, 2), emule = Basic(2, 3);
    ILoadingTask* tasks[] = {p2sp.Get(), bt.Get(), emule.Get()};
    {
        CTaskLoadCommand command(loader.Get());
        ASSERT_EQ(command.LoadTasks(tasks, 0), 0);
        command.OnCompleted(E_ABORT);
    }
    EXPECT_EQ(family.log,
              (std::vector<std::string>{"failed 1", "failed 3", "failed 2", "completed"}));
    EXPECT_EQ(family.failures, (std::vector<HRESULT>{E_ABORT, E_ABORT, E_ABORT}));

    family.log.clear();
    family.failures.clear();
    zk::testing::CommandHost host;
    host.SetStatementSet(&db.set);
    ASSERT_TRUE(host.Init());
    auto command = std::make_unique<CTaskLoadCommand>(loader.Get());
    ASSERT_EQ(command->LoadTasks(tasks, 0), 0);
    ASSERT_EQ(host.executor().Submit(std::move(command)), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil(
        [&] { return !family.log.empty() && family.log.back() == "completed"; }));
    host.executor().Shutdown();
    EXPECT_EQ(family.log, (std::vector<std::string>{"register 1", "loaded 1", "failed 3",
                                                    "failed 2", "completed"}));
    EXPECT_EQ(family.failures, (std::vector<HRESULT>{E_FAIL, E_FAIL}));
}

// A failure after part of a statement was read: a streamed statement fails
// only its tasks whose rows had not come, and BitTorrent tasks whose rows
// waited for a file statement that was never read fail.
TEST_F(TaskLoaderTest, AFailureAfterPartOfTheRowsFailsOnlyTheTasksNotRead) {
    std::vector<os::ComPtr<ILoadingTask>> held;
    std::vector<ILoadingTask*> tasks;
    for (int64_t id = 1; id <= int64_t{CTaskLoadCommand::kStreamedTasks}; ++id) {
        held.push_back(Basic(id, 1));
        tasks.push_back(held.back().Get());
    }
    {
        CTaskLoadCommand command(loader.Get());
        ASSERT_EQ(command.LoadTasks(tasks, 0), 0);
        auto* streamed = static_cast<CTaskLoadStatement*>(command.GetStatements()[0].get());
        AddRow(streamed, 25, {2});
        loader->ReadStreamedRow(streamed, streamed->GetRow(0));
        command.OnCompleted(kStorageFileCorrupt);
    }
    std::vector<std::string> expected{"register 2", "loaded 2", "failed 1"};
    for (int64_t id = 3; id <= int64_t{CTaskLoadCommand::kStreamedTasks}; ++id)
        expected.push_back("failed " + std::to_string(id));
    expected.push_back("completed");
    EXPECT_EQ(family.log, expected);
    EXPECT_EQ(family.failures,
              std::vector<HRESULT>(CTaskLoadCommand::kStreamedTasks - 1, kStorageFileCorrupt));

    family.log.clear();
    const os::ComPtr<ILoadingTask> bt = Basic(300, 2);
    ILoadingTask* one[] = {bt.Get()};
    CTaskLoadCommand command(loader.Get());
    ASSERT_EQ(command.LoadTasks(one, 0), 0);
    auto* rows = static_cast<CTaskLoadStatement*>(command.GetStatements()[0].get());
    AddRow(rows, 25, {300});
    ASSERT_TRUE(command.OnStatementDone(rows));  // kept for the file rows
    command.OnCompleted(E_FAIL);
    EXPECT_EQ(family.log, (std::vector<std::string>{"failed 300", "completed"}));
}

// A load of many tasks reads its rows in slices while its statement runs: a
// message posted when the first task has loaded runs before the last one
// loads, and the reports are those of the whole statement read at once.
TEST_F(TaskLoaderTest, ALoadOfManyTasksYieldsToTheLoopBetweenSlices) {
    testing::TestDatabase db;
    ASSERT_TRUE(db.OpenVerified());
    constexpr int kTasks = 3000;
    // Every listed task has its rows but the last, which fails; a stored task
    // not asked for is skipped.
    std::string sql = "BEGIN;";
    for (int id = 1; id <= kTasks + 1; ++id) {
        if (id == kTasks) continue;
        const std::string text = std::to_string(id);
        sql += "INSERT INTO TaskBase(TaskId, Type, Status, Name, Url) VALUES(" + text +
               ", 1, 7, 'f" + text + "', 'http://h/" + text + "');" +
               "INSERT INTO P2spTask(TaskId) VALUES(" + text + ");";
    }
    ASSERT_TRUE(testing::Exec(db.db(), sql + "COMMIT;"));
    auto listed = [&] {
        std::vector<os::ComPtr<ILoadingTask>> tasks;
        for (int id = 1; id <= kTasks; ++id) tasks.push_back(Basic(id, 1));
        return tasks;
    };
    auto pointers = [](const std::vector<os::ComPtr<ILoadingTask>>& tasks) {
        std::vector<ILoadingTask*> raw;
        for (const auto& task : tasks) raw.push_back(task.Get());
        return raw;
    };

    // The whole statement read at once, as a load without a stream reads it.
    std::vector<std::string> whole;
    {
        CFamilyDouble reference;
        const auto tasks = listed();
        CTaskLoadStatement statement(kP2spTableGroup, kBaseColumns);
        statement.SetTasks(pointers(tasks), true);
        ASSERT_TRUE(db.set.Execute(&statement));
        auto reader = os::ComObject<CTaskLoader>::Create(&reference, &sealer);
        ASSERT_TRUE(reader->ReadTaskRows(&statement));
        whole = reference.log;
        // Its task objects log to it as they go.
        for (const auto& task : tasks)
            CLoadingTaskBasic::BasicOf(task.Get())->SetTaskObject(nullptr);
    }
    ASSERT_EQ(std::count(whole.begin(), whole.end(), "failed 3000"), 1);

    zk::testing::CommandHost host;
    host.SetStatementSet(&db.set);
    ASSERT_TRUE(host.Init());
    size_t loadedWhenPosted = 0, loadedWhenRun = 0;
    const os::HWND window =
        os::CreateMessageWindow([&](os::HWND, uint32_t, os::WPARAM, os::LPARAM) -> os::LRESULT {
            loadedWhenRun =
                std::count_if(family.log.begin(), family.log.end(),
                              [](const std::string& e) { return e.rfind("loaded", 0) == 0; });
            return 0;
        });
    family.onLoaded = [&] {
        loadedWhenPosted = 1;
        EXPECT_TRUE(os::PostMessage(window, os::WM_USER, 0, 0));
    };
    const auto tasks = listed();
    auto command = std::make_unique<CTaskLoadCommand>(loader.Get());
    ASSERT_EQ(command->LoadTasks(pointers(tasks), 0, true), 0);
    ASSERT_EQ(host.executor().Submit(std::move(command)), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil(
        [&] { return !family.log.empty() && family.log.back() == "completed"; }));
    host.executor().Shutdown();
    os::DestroyWindow(window);

    EXPECT_EQ(loadedWhenPosted, 1u);
    EXPECT_GT(loadedWhenRun, 0u);
    EXPECT_LT(loadedWhenRun, size_t{kTasks - 1});
    family.log.pop_back();
    EXPECT_EQ(family.log, whole);
}

}  // namespace
}  // namespace ZkTorvane

namespace ZkTorvane {
namespace {

// Start-up loads whose rows stream from a database of stored P2SP and eD2k
// tasks, with a reader that does not keep up.
class TaskLoaderStreamTest : public TaskLoaderTest {
protected:
    // Stores p2sp P2SP tasks (ids 1..p2sp), then emule eD2k tasks, and lists
    // them all for the load.
    void Store(int p2sp, int emule) {
        ASSERT_TRUE(db.OpenVerified());
        std::string sql = "BEGIN;";
        for (int id = 1; id <= p2sp + emule; ++id) {
            const std::string text = std::to_string(id);
            const bool isP2sp = id <= p2sp;
            sql += "INSERT INTO TaskBase(TaskId, Type, Status, Name, Url) VALUES(" + text + ", " +
                   (isP2sp ? "1" : "3") + ", 7, 'f" + text + "', 'http://h/" + text + "');" +
                   (isP2sp ? "INSERT INTO P2spTask" : "INSERT INTO EmuleTask") +
                   "(TaskId) VALUES(" + text + ");";
            tasks.push_back(Basic(id, isP2sp ? 1 : 3));
        }
        ASSERT_TRUE(testing::Exec(db.db(), sql + "COMMIT;"));
        host.SetStatementSet(&db.set);
        ASSERT_TRUE(host.Init());
    }
    void Submit() {
        std::vector<ILoadingTask*> raw;
        for (const auto& task : tasks) raw.push_back(task.Get());
        auto command = std::make_unique<CTaskLoadCommand>(loader.Get());
        ASSERT_EQ(command->LoadTasks(raw, 0, true), 0);
        ASSERT_EQ(host.executor().Submit(std::move(command)), S_OK);
    }
    bool PumpUntilCompleted() {
        return zk::testing::PumpUntil(
            [&] { return !family.log.empty() && family.log.back() == "completed"; });
    }
    // The ids the log reports with what ("loaded", "failed"), in order.
    std::vector<int64_t> Reported(const std::string& what) const {
        std::vector<int64_t> ids;
        for (const std::string& e : family.log)
            if (e.rfind(what + " ", 0) == 0) ids.push_back(std::stoll(e.substr(what.size() + 1)));
        return ids;
    }
    std::vector<int64_t> Ids(int count) const {
        std::vector<int64_t> ids(count);
        for (int i = 0; i < count; ++i) ids[i] = i + 1;
        return ids;
    }
    // A window whose message keeps the interface thread busy beyond the
    // stall time, outside any row; then runs after.
    os::HWND BusyWindow(std::function<void()> after = nullptr) {
        busy = os::CreateMessageWindow(
            [after](os::HWND, uint32_t, os::WPARAM, os::LPARAM) -> os::LRESULT {
                os::Sleep(CRowBatchStream::kStallMs * 2 + 100);
                if (after) after();
                return 0;
            });
        return busy;
    }
    void TearDown() override {
        host.executor().Shutdown();
        if (busy) os::DestroyWindow(busy);
        TaskLoaderTest::TearDown();
    }

    testing::TestDatabase db;
    zk::testing::CommandHost host;
    std::vector<os::ComPtr<ILoadingTask>> tasks;
    os::HWND busy = nullptr;
};

// After the reader stalled, a statement that follows is read after the
// stalled one's rest, each task reported loaded once.
TEST_F(TaskLoaderStreamTest, AStatementAfterAStalledStreamLoadsItsTasksInOrder) {
    Store(5000, 300);
    const os::HWND window = BusyWindow();
    family.onLoaded = [&] { EXPECT_TRUE(os::PostMessage(window, os::WM_USER, 0, 0)); };
    Submit();
    ASSERT_TRUE(PumpUntilCompleted());
    EXPECT_EQ(Reported("failed"), std::vector<int64_t>{});
    EXPECT_EQ(Reported("loaded"), Ids(5300));
}

// After the reader stalled, rows read by a reader that pumps the loop: the
// command's completion, which reads what is left, never runs inside them.
TEST_F(TaskLoaderStreamTest, AStalledStreamReadByAPumpingReaderLoadsEveryTask) {
    Store(5000, 0);
    bool pumped = false;
    // Long enough for the worker to end and post the completion.
    const auto pump = [&] {
        (void)os::PumpMessages([] { return false; }, 300);
        pumped = true;
    };
    const os::HWND window = BusyWindow([&] { family.onLoaded = pump; });
    family.onLoaded = [&] { EXPECT_TRUE(os::PostMessage(window, os::WM_USER, 0, 0)); };
    Submit();
    ASSERT_TRUE(PumpUntilCompleted());
    EXPECT_TRUE(pumped);
    EXPECT_EQ(Reported("failed"), std::vector<int64_t>{});
    EXPECT_EQ(Reported("loaded"), Ids(5000));
}

// A row's reader that stops and shuts the executor down (the kernel going
// away) gets its shut-down back, though the worker waits for that reader.
TEST_F(TaskLoaderStreamTest, AShutDownFromInsideARowReturns) {
    Store(3000, 0);
    bool shut = false;
    family.onLoaded = [&] {
        host.executor().SignalStop();
        host.executor().Shutdown();
        shut = true;
    };
    Submit();
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return shut; }));
    zk::testing::PumpReady();
    // The shut-down deleted the command: its rows are read no further.
    EXPECT_EQ(Reported("loaded"), Ids(1));
}

}  // namespace
}  // namespace ZkTorvane
