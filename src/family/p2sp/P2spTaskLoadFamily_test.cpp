#include "family/p2sp/P2spTaskLoadFamily.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "family/helper/LoadFamilyTestSupport.h"
#include "family/p2sp/P2spTaskUpdateSubmitter.h"
#include "family/p2sp/P2spTestSupport.h"
#include "family/p2sp/import/P2spTaskImporter.h"
#include "foundation/KernelResults.h"
#include "storage/ConfigurationStore.h"
#include "storage/StorageTestSupport.h"
#include "storage/sql/StatementTable.h"
#include "storage/task/TaskLoadStatement.h"
#include "task/core/TaskUpdateSubmitter.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/load/LoadingTaskBasic.h"
#include "task/load/TaskLoader.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

// A serial command that only marks its completion: every command queued before
// it has run once it completed.
class CMarkCommand final : public CSerialCommand {
public:
    explicit CMarkCommand(bool* done) : m_done(done) {}
    const os::GUID* GetTypeId() override { return &kId; }
    HRESULT Execute() override { return 1; }
    HRESULT OnResult(HRESULT result) override {
        *m_done = true;
        return result;
    }

private:
    static constexpr os::GUID kId = os::MakeGuid("A1E3C0D2-5B47-4F8E-9C21-6D7E8F9A0B1C");
    bool* m_done;
};

// OptionalChannelDataSize: version 1 with the byte counts {type 3: 700, type 9: 20}.
std::vector<uint8_t> CountsBlob() {
    std::vector<uint8_t> blob = {1, 0, 0, 0};
    for (auto [type, bytes] : {std::pair<uint32_t, uint64_t>{3, 700}, {9, 20}}) {
        for (int i = 0; i < 4; ++i) blob.push_back(uint8_t(type >> (8 * i)));
        for (int i = 0; i < 8; ++i) blob.push_back(uint8_t(bytes >> (8 * i)));
    }
    return blob;
}

CHashId20 Id(uint8_t fill) {
    uint8_t bytes[20];
    std::memset(bytes, fill, sizeof bytes);
    return CHashId20(bytes, sizeof bytes);
}

// Tasks written to a real TaskDb.dat through the kernel's column writers, then
// loaded by a fresh basic of the same id.
class P2spTaskLoadFamilyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        ASSERT_TRUE(m_db.OpenVerified());
        ASSERT_TRUE(m_store.Init(&m_db.set, StatementId::kSelectConfiguration,
                                 StatementId::kInsertConfiguration,
                                 StatementId::kUpdateConfiguration));
        m_host.SetStatementSet(&m_db.set);
        ASSERT_TRUE(m_host.Init());
        m_manager.executor = &m_host.executor();
        m_manager.store = &m_store;
        m_manager.sink = &m_commonSink;
        m_manager.p2spSink = &m_p2spSink;
    }

    // Every command queued so far has run.
    void Settle() {
        bool done = false;
        ASSERT_EQ(m_host.executor().Submit(new CMarkCommand(&done)), S_OK);
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return done; }));
    }

    // The task of id loaded at both levels into a fresh basic (held by the
    // fixture); null when it did not load.
    CP2spTask* Reload(int64_t id) {
        if (FAILED(CTaskBasic::Create(&m_manager, &m_loadedBasic))) return nullptr;
        m_loadedBasic->SetTaskId(id);
        m_loadedBasic->SetType(1);
        os::ComPtr<ILoadingTask> loading(
            os::ComObject<CLoadingTaskBasic>::Create(m_loadedBasic.Get()));
        ILoadingTask* tasks[] = {loading.Get()};
        CTaskLoadStatement statement(kP2spTableGroup, kAllColumns);
        statement.SetTasks(tasks);
        if (!m_db.set.Execute(&statement)) return nullptr;
        CP2spTaskLoadFamily family(&m_manager);
        CFamilyLoadReport report(kTaskTypeP2sp, &family);
        auto loader = os::ComObject<CTaskLoader>::Create(&report, &m_db.set.GetSealer());
        if (!loader->ReadTaskRows(&statement) || report.loaded != 1) return nullptr;
        auto* loaded = static_cast<CP2spTask*>(m_loadedBasic->GetTaskObject());
        return loaded && loaded->GetP2spExtra() ? loaded : nullptr;
    }

    zk::testing::EngineControl m_control;
    testing::TestDatabase m_db;
    CConfigurationStore m_store;
    zk::testing::CommandHost m_host;
    CFakeP2spTaskManager m_manager;
    CTaskUpdateSubmitter m_commonSink{&m_host.executor()};
    CP2spTaskUpdateSubmitter m_p2spSink{&m_host.executor()};
    os::ComPtr<CTaskBasic> m_loadedBasic;
};

// Every field a P2SP task and its extra keep in the database comes back as it
// was: written by the insert and by later column updates, read by the loader.
TEST_F(P2spTaskLoadFamilyTest, ATaskSavedThenLoadedHasEveryField) {
    const std::u16string folder = m_db.dir.path() + u"/";
    os::ComPtr<CP2spTask> task =
        MakeP2spTask(&m_manager, u"http://host/a/file.bin", folder, u"f.bin");
    ASSERT_TRUE(task);
    CP2spTaskExtra* extra = task->GetP2spExtra();
    // Values the insert writes.
    CP2spTaskRecord& r = task->GetP2spRecord();
    (void)task->UpdateUrlCodePage(936);
    (void)task->UpdateReferenceUrlCodePage(65001);
    (void)task->UpdateCid(Id(0xC1));
    (void)task->UpdateGcid(Id(0x61));
    (void)task->UpdateP2spFlag(kP2spOriginSupportsRange, false);
    (void)task->UpdateResourceSize(5000, true);
    (void)task->UpdateFileCreated(true);
    (void)task->UpdateReceiveSize(1200, true);
    (void)task->UpdateReceiveValidSize(1100, true);
    (void)task->UpdateSendSize(300, true);
    (void)task->UpdateDownloadingPeriod(77);
    CP2spTaskExtraRecord& e = extra->GetP2spRecord();
    e.failureErrorCode = 12;
    e.specialType = 4;
    e.creationRequestType = 2;
    e.receiveOriginResourceSize = 900;
    CTaskFileOperator* fileOperator = extra->GetFileOperatorObject();
    ASSERT_NE(fileOperator, nullptr);
    (void)fileOperator->SetVideoHeadFirstTime(15);
    (void)fileOperator->SetHeadFirstStatus(2);
    fileOperator->LoadOptionalChannelDataSize(CountsBlob());
    ASSERT_EQ(task->Commit(), S_OK);
    Settle();
    ASSERT_EQ(task->IsCommited(), S_OK);

    // Values the column updates write.
    const uint8_t queryCid[20] = {9, 8, 7};
    ASSERT_EQ(task->SetFileName(u"named.bin", true, false), S_OK);
    ASSERT_EQ(task->SetFileNameFixed(true), S_OK);
    ASSERT_EQ(task->SetDescription(TestBstr(u"words")), S_OK);
    ASSERT_EQ(task->SetOwnerProductId(21, true), S_OK);
    ASSERT_EQ(task->SetFileSafetyFlag(3), S_OK);
    ASSERT_EQ(extra->SetOriginResourceRetryStrategy(6, 700), S_OK);
    ASSERT_EQ(extra->SetResourceUsageStrategy(2), S_OK);
    ASSERT_EQ(extra->SetResourceReportStrategy(1), S_OK);
    ASSERT_EQ(extra->SetResourceQueryInfo(queryCid, 4321), S_OK);
    ASSERT_EQ(extra->SetStatisticsReferenceUrl(u"http://stats/", 950), S_OK);
    ASSERT_EQ(extra->SetOriginResourceThreadCount(9), S_OK);
    ASSERT_EQ(extra->SetCookie(u"SID=canary"), S_OK);
    ASSERT_EQ(extra->SetDownloadSpeedLimit(128), S_OK);
    ASSERT_EQ(extra->SetOriginRequestHeader(u"X-Token: canary"), S_OK);
    ASSERT_EQ(extra->SetOpenOnComplete(true), S_OK);
    Settle();
    CP2spTask* loaded = Reload(task->TaskId());
    ASSERT_NE(loaded, nullptr);

    const CP2spTaskRecord& l = loaded->GetP2spRecord();
    EXPECT_EQ(l.savePath, r.savePath);
    EXPECT_EQ(l.name, u"named.bin");
    EXPECT_EQ(l.description, u"words");
    EXPECT_EQ(l.ownerWord, r.ownerWord);
    EXPECT_EQ(l.totalReceiveSize, 1200u);
    EXPECT_EQ(l.totalReceiveValidSize, 1100u);
    EXPECT_EQ(l.totalSendSize, 300u);
    EXPECT_EQ(l.resourceSize, 5000u);
    EXPECT_EQ(l.fileSafetyFlag, 3u);
    EXPECT_EQ(l.creationTime.GetValue(), r.creationTime.GetValue());
    EXPECT_EQ(l.downloadingPeriod, 77u);
    EXPECT_EQ(l.flags, kTaskRecordFileCreated | kTaskRecordCommitted);
    EXPECT_EQ(l.url, u"http://host/a/file.bin");
    EXPECT_EQ(l.referenceUrl, u"http://ref/");
    EXPECT_EQ(l.urlCodePage, 936u);
    EXPECT_EQ(l.referenceUrlCodePage, 65001u);
    EXPECT_EQ(l.namingType, kNamingTypeCompleteFileName);
    EXPECT_EQ(l.p2spFlags, kP2spCidValid | kP2spGcidValid | kP2spFileNameFixed);
    EXPECT_EQ(l.cid, Id(0xC1));
    EXPECT_EQ(l.gcid, Id(0x61));

    CP2spTaskExtra* loadedExtra = loaded->GetP2spExtra();
    const CP2spTaskExtraRecord& x = loadedExtra->GetP2spRecord();
    EXPECT_EQ(x.failureErrorCode, 12u);
    EXPECT_EQ(x.specialType, 4u);
    EXPECT_EQ(x.creationRequestType, 2u);
    EXPECT_EQ(x.flagWord, kExtraRecordOpenOnComplete);
    EXPECT_EQ(x.originResourceRetryTimes, 6u);
    EXPECT_EQ(x.originResourceRetryInterval, 700u);
    EXPECT_EQ(x.resourceUsageStrategy, 2u);
    EXPECT_EQ(x.resourceReportStrategy, 1u);
    EXPECT_EQ(x.resourceQueryCid, CHashId20(queryCid, 20));
    EXPECT_EQ(x.resourceQuerySize, 4321u);
    EXPECT_EQ(x.statisticsReferenceUrl, u"http://stats/");
    EXPECT_EQ(x.statisticsReferenceUrlCodePage, 950u);
    EXPECT_EQ(x.originResourceThreadCount, 9u);
    EXPECT_EQ(x.cookie, u"SID=canary");
    EXPECT_EQ(x.downloadSpeedLimit, 128u);
    EXPECT_EQ(x.httpRequestHeader, u"X-Token: canary");
    EXPECT_EQ(x.receiveOriginResourceSize, 900u);
    ExpectLoadedOperator(loadedExtra->FindFileOperator(), {15, 2, {{3, 700}, {9, 20}}});

    // The cookie and the header are never in the file in the clear.
    const std::vector<char> stored = testing::ReadFileBytes(m_db.path);
    const std::string file(stored.begin(), stored.end());
    EXPECT_EQ(file.find("canary"), std::string::npos);

    UnloadP2spTask(loaded);
    UnloadP2spTask(task.Get());
    task = nullptr;
}

// What an importer found is what the database keeps: the URLs and their code
// pages, the data file's folder and name, the fixed name and the created file.
TEST_F(P2spTaskLoadFamilyTest, AnImportedTaskIsStoredAsItsImporterFoundIt) {
    auto result = os::ComObject<CP2spTaskImporterResult>::Create(m_db.dir.File(u"film.mkv"));
    P2spImportResult found;
    found.url = u"http://h/film.mkv";
    found.referenceUrl = u"http://h/";
    found.urlCodePage = 936;
    found.referenceUrlCodePage = 65001;
    result->Assign(found);
    os::ComPtr<ITask> made;
    ASSERT_EQ(CreateImportedP2spTask(&m_manager, result.Get(), made.Put()), S_OK);
    os::ComPtr<CP2spTask> task(os::ImplementationOf<CP2spTask>(made.Get()));
    ASSERT_EQ(task->Commit(), S_OK);
    Settle();

    CP2spTask* loaded = Reload(task->TaskId());
    ASSERT_NE(loaded, nullptr);
    const CP2spTaskRecord& l = loaded->GetP2spRecord();
    EXPECT_EQ(l.url, u"http://h/film.mkv");
    EXPECT_EQ(l.referenceUrl, u"http://h/");
    EXPECT_EQ(l.urlCodePage, 936u);
    EXPECT_EQ(l.referenceUrlCodePage, 65001u);
    EXPECT_EQ(l.savePath, m_db.dir.path() + u"/");
    EXPECT_EQ(l.name, u"film.mkv");
    EXPECT_EQ(l.description, u"");
    EXPECT_TRUE(l.flags & kTaskRecordFileCreated);
    EXPECT_TRUE(l.p2spFlags & kP2spFileNameFixed);

    UnloadP2spTask(loaded);
    UnloadP2spTask(task.Get());
}

// Saves the file refuses (another connection holds the write lock past the busy
// time-out) reach the task and the executor's listener, and the file keeps what
// it held: the insert leaves the task uncommitted and says so to the views, the
// description goes back to the stored text and says so, and the next commit
// writes the rows.
TEST_F(P2spTaskLoadFamilyTest, SavesRefusedByAHeldWriteLockReachTheTaskAndTheListener) {
    os::ComPtr<CP2spTask> task =
        MakeP2spTask(&m_manager, u"http://host/a/file.bin", m_db.dir.path() + u"/", u"f.bin");
    ASSERT_TRUE(task);
    sqlite3_busy_timeout(m_db.db(), 1);  // the lock does not go: fail at once
    // What the listener heard of the one command that save submits.
    auto lockedSave = [&](auto save) {
        testing::WriteLock lock(m_db.path);
        m_manager.ClearLog();
        const size_t before = m_host.finished().size();
        save();
        Settle();
        EXPECT_EQ(m_host.finished().size(), before + 2) << "the save, then the settling mark";
        return m_host.finished()[before].result;
    };

    EXPECT_EQ(lockedSave([&] { EXPECT_EQ(task->Commit(), S_OK); }), kStorageBusy);
    EXPECT_EQ(task->IsCommited(), S_FALSE);
    EXPECT_EQ(m_manager.dispatches, (std::vector<uint32_t>{kTaskChangeCommit, kTaskChangeCommit}));
    EXPECT_EQ(Reload(task->TaskId()), nullptr) << "no row";
    ASSERT_EQ(task->Commit(), S_OK);
    Settle();
    ASSERT_EQ(task->IsCommited(), S_OK);

    EXPECT_EQ(lockedSave([&] { EXPECT_EQ(task->SetDescription(TestBstr(u"words")), S_OK); }),
              kStorageBusy);
    EXPECT_EQ(task->GetP2spRecord().description, u"about");
    EXPECT_EQ(m_manager.Count("DescriptionChanged"), 2) << "the change and its undoing";
    CP2spTask* loaded = Reload(task->TaskId());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetP2spRecord().description, u"about");
    EXPECT_EQ(loaded->GetP2spRecord().flags & kTaskRecordCommitted, kTaskRecordCommitted);

    UnloadP2spTask(loaded);
    UnloadP2spTask(task.Get());
}

}  // namespace
}  // namespace ZkTorvane
