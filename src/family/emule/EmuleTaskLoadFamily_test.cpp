/*
 * Checks that a stored eD2k task survives the round trip through the database. The test fills a
 * task, commits it, writes the byte counts with a full refresh, and then loads the rows into a
 * second basic that shares only the task id. Whatever the loaded task holds must therefore have
 * come from the database. The executor is shut down between the two halves, once its writes are
 * finished.
 */
#include "family/emule/EmuleTaskLoadFamily.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DownloadInterfaceQueryClass.h"
#include "family/emule/EmuleTestSupport.h"
#include "family/helper/LoadFamilyTestSupport.h"
#include "foundation/links/ProxyInfo.h"
#include "storage/StorageTestSupport.h"
#include "task/load/LoadingTaskBasic.h"
#include "task/load/TaskLoader.h"

namespace ZkTorvane {
namespace {

constexpr os::GUID kOwner = os::MakeGuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

class EmuleTaskLoadFamilyTest : public testing::EmuleTaskTest {
protected:
    void SetUp() override {
        // The database is opened and given to the host before the base SetUp, so whatever that
        // sets up already finds the statement set in place.
        ASSERT_TRUE(m_db.OpenVerified());
        m_host.SetStatementSet(&m_db.set);
        EmuleTaskTest::SetUp();
    }

    testing::TestDatabase m_db;
};

TEST_F(EmuleTaskLoadFamilyTest, EveryFieldOfAStoredTaskLoadsBack) {
    CEmuleTask* task = NewTask();
    // The two ids differ in their first bytes, so columns read in the wrong order would show up as
    // swapped ids.
    const uint8_t cid[20] = {1, 2, 3}, gcid[20] = {4, 5, 6};
    CEmuleTaskRecord& r = task->Record();
    r.referenceUrl = u"http://ref/";
    r.configurationFilePath = u"/cfg/";
    r.cid = CHashId20(cid, 20);
    r.gcid = CHashId20(gcid, 20);
    r.idFlags = CEmuleTaskRecord::kCidValid | CEmuleTaskRecord::kGcidValid;
    task->UpdateDescription(u"about it");
    task->UpdateReceiveSize(900, false);
    task->UpdateSendSize(300, false);
    task->UpdateReceiveValidSize(800, false);
    task->UpdateDownloadingPeriod(42);
    task->UpdateFileCreated(true);
    task->UpdateFileSafetyFlag(2);
    // The top bit is set, so the comparison after the load also covers a value beyond the signed
    // 32-bit range.
    r.ownerWord = 0x80000007;
    CEmuleTaskExtra* extra = task->EmuleExtra();
    extra->LoadStatisticsReferenceUrl(u"http://stat/");
    extra->UpdateSpecialType(9);
    extra->UpdateOpenOnComplete(true);
    extra->UpdateCreationRequestType(3);
    // Creates the operator, without which the video head values would have no place to be stored
    // from.
    CTaskFileOperator* fileOperator = extra->EnsureFileOperator();
    fileOperator->SetVideoHeadFirstTime(30);
    fileOperator->SetHeadFirstStatus(2);
    // Set before the commit, so only the insert can store them.
    CProxyRecord proxyRecord{kProxyTypeHttp, u"proxy.example", 3128, u"me", u"pw"};
    os::ComPtr<CProxyInfo> proxy;
    ASSERT_EQ(CProxyInfo::CreateFromProxyRecord(&proxyRecord, proxy.Put()), S_OK);
    ASSERT_EQ(extra->SetProxy(0x2, proxy.Get()), S_OK);
    os::BSTR key = os::SysAllocString(u"note");
    os::VARIANT note;
    os::VariantInit(&note);
    note.vt = os::VT_BSTR;
    note.bstrVal = os::SysAllocString(u"kept");
    ASSERT_EQ(extra->SetUserData(&kOwner, key, &note), S_OK);
    os::VariantClear(&note);

    ASSERT_EQ(task->Commit(), S_OK);
    // The commit finishes asynchronously; its result can be read only once the host has recorded
    // an entry.
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return !m_host.finished().empty(); }));
    ASSERT_EQ(m_host.finished().front().result, S_OK);
    // The byte counts of a full refresh are written after the insert.
    CFamilyResultInfoProcesser record(kEmuleFamilyLayout, RecordOwnership::Holder);
    record.Attach(CResultInfoProcesser::CreateRecordBlock(kEmuleFamilyLayout.needLength));
    // Marks every field as present, so no reader skips the byte count entry for want of its mask
    // bit.
    record.SetMask(~uint64_t{0});
    ASSERT_EQ(record.AddByteCountEntry({8, 1234}), 1);
    extra->RefreshChannelDetailsFromView(1, &record);
    // The refresh only queues its writes. Loading before the executor is idle could miss the 1234
    // bytes expected below.
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return !m_host.executor().IsBusy(); }));
    m_host.executor().Shutdown();

    // A fresh basic with the same id stands for the task after a restart: nothing of the first
    // object's memory is reachable from it.
    os::ComPtr<CTaskBasic> basic;
    ASSERT_EQ(CTaskBasic::Create(&m_manager, &basic), S_OK);
    basic->SetTaskId(task->GetTaskBasic()->GetTaskId());
    basic->SetType(3);
    m_basics.push_back(basic.Get());
    auto loading = os::ComObject<CLoadingTaskBasic>::Create(basic.Get());
    ILoadingTask* tasks[] = {loading.Get()};
    CTaskLoadStatement statement(kEmuleTableGroup, kAllColumns);
    statement.SetTasks(tasks);
    // Runs directly on the test's own statement set, which is why the executor had to be shut down
    // first.
    ASSERT_TRUE(m_db.set.Execute(&statement));
    CEmuleTaskLoadFamily family(&m_manager);
    CFamilyLoadReport report(kTaskTypeEmule, &family);
    auto loader = os::ComObject<CTaskLoader>::Create(&report, &m_db.set.GetSealer());
    ASSERT_TRUE(loader->ReadTaskRows(&statement));
    // The whole log is compared, so an extra or repeated report fails as well as one in the wrong
    // order.
    EXPECT_EQ(report.log, (std::vector<std::string>{"register", "loaded"}));
    ASSERT_EQ(basic->GetLoadLevel(), 2u);

    // The static cast relies on the family given to the report, which makes only CEmuleTask
    // objects.
    auto* loaded = static_cast<CEmuleTask*>(basic->GetTaskObject());
    const CEmuleTaskRecord& l = loaded->Record();
    EXPECT_EQ(l.link, r.link);
    EXPECT_EQ(l.referenceUrl, u"http://ref/");
    EXPECT_EQ(l.configurationFilePath, u"/cfg/");
    EXPECT_EQ(l.fileHash, r.fileHash);
    EXPECT_EQ(l.idFlags, r.idFlags);
    EXPECT_EQ(l.cid, r.cid);
    EXPECT_EQ(l.gcid, r.gcid);
    EXPECT_EQ(l.savePath, r.savePath);
    EXPECT_EQ(l.name, u"a.avi");
    EXPECT_EQ(l.description, u"about it");
    EXPECT_EQ(l.totalReceiveSize, 900u);
    EXPECT_EQ(l.totalSendSize, 300u);
    EXPECT_EQ(l.totalReceiveValidSize, 800u);
    EXPECT_EQ(l.resourceSize, 10000u);
    EXPECT_EQ(l.downloadingPeriod, 42u);
    EXPECT_EQ(l.creationTime.GetValue(), r.creationTime.GetValue());
    EXPECT_EQ(l.fileSafetyFlag, 2u);
    EXPECT_EQ(l.ownerWord, 0x80000007u);
    EXPECT_TRUE(l.flags & kTaskRecordFileCreated);
    EXPECT_TRUE(l.IsCommitted());

    CEmuleTaskExtra* loadedExtra = loaded->EmuleExtra();
    ASSERT_NE(loadedExtra, nullptr);
    os::BSTR url = nullptr;
    ASSERT_EQ(loadedExtra->GetStatisticsReferenceUrl(&url), S_OK);
    EXPECT_EQ(os::BstrToString(url), u"http://stat/");
    os::SysFreeString(url);
    const CTaskExtraRecord& e = *loadedExtra->GetExtraRecord();
    EXPECT_EQ(e.specialType, 9u);
    // Compared for equality rather than tested for one bit, so a stray flag picked up on the way
    // also fails.
    EXPECT_EQ(e.flagWord, kExtraRecordOpenOnComplete);
    EXPECT_EQ(e.creationRequestType, 3u);
    // The 30 and 2 come from the insert, while the entry 8 with 1234 bytes comes from the later
    // refresh.
    ExpectLoadedOperator(loadedExtra->GetFileOperatorObject(), {30, 2, {{8, 1234}}});

    os::ComPtr<IProxyInfo> loadedProxy;
    ASSERT_EQ(loadedExtra->GetProxy(0x2, loadedProxy.Put()), S_OK);
    EXPECT_TRUE(os::ImplementationOf<CProxyInfo>(loadedProxy.Get())->IsEqual(proxy.Get()));
    // The proxy was stored under 0x2 only; asking for 0x1 must fail rather than return the same
    // proxy.
    IProxyInfo* none = nullptr;
    EXPECT_EQ(loadedExtra->GetProxy(0x1, &none), E_FAIL);
    os::VARIANT got;
    ASSERT_EQ(loadedExtra->GetUserData(&kOwner, key, &got), S_OK);
    ASSERT_EQ(got.vt, os::VT_BSTR);
    EXPECT_EQ(os::BstrToString(got.bstrVal), u"kept");
    os::VariantClear(&got);
    os::SysFreeString(key);
}

}  // namespace
}  // namespace ZkTorvane
