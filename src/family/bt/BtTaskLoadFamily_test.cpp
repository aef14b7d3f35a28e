/*
 * Stores one BitTorrent task, loads it again through CTaskLoader into a second basic with the same
 * task id, and compares the two field by field. Values reach the store in three ways: what the
 * task and its file operator hold at Commit, the setters called afterwards, and one full refresh
 * that takes the file figures from the controlled engine. The engine task is destroyed and the
 * pending writes settled before any row is read. The first task stays in memory to the end, so it
 * supplies the expected values.
 */
#include "family/bt/BtTaskLoadFamily.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/bt/BtStorageTestSupport.h"
#include "family/bt/file/BtFile.h"
#include "family/helper/LoadFamilyTestSupport.h"
#include "foundation/links/ProxyInfo.h"
#include "storage/task/TaskLoadStatement.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/load/LoadingTaskBasic.h"
#include "task/load/TaskLoader.h"

namespace ZkTorvane {
namespace {

using BtTaskLoadFamilyTest = BtStorageTest;

constexpr os::GUID kOwner = os::MakeGuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

// Every stored field of a BitTorrent task with files comes back in a new task.
TEST_F(BtTaskLoadFamilyTest, AStoredTaskReloadsEveryField) {
    CBtTask& task = *m_task.task;
    // The insert stores what a file's operator holds.
    CTaskFileOperator* fileOperator = m_task.extra->GetFileObject(1, false)->EnsureFileOperator();
    ASSERT_NE(fileOperator, nullptr);
    (void)fileOperator->SetVideoHeadFirstTime(15);
    (void)fileOperator->SetHeadFirstStatus(2);
    // The operator's 15 and 2 must be in place before this call. The same pair is looked for in
    // the loaded file's operator near the end.
    ASSERT_EQ(task.Commit(), S_OK);
    Settle();
    // The common extra's columns.
    CProxyRecord proxyRecord{kProxyTypeHttp, u"proxy.example", 3128, u"me", u"pw"};
    os::ComPtr<CProxyInfo> proxy;
    ASSERT_EQ(CProxyInfo::CreateFromProxyRecord(&proxyRecord, proxy.Put()), S_OK);
    ASSERT_EQ(m_task.extra->SetProxy(0x1, proxy.Get()), S_OK);
    // This one string is the key for both the write here and the read from the loaded extra, so it
    // is freed in the last statement only.
    os::BSTR key = os::SysAllocString(u"key");
    os::VARIANT value;
    os::VariantInit(&value);
    value.vt = os::VT_BSTR;
    value.bstrVal = os::SysAllocString(u"value");
    ASSERT_EQ(m_task.extra->SetUserData(&kOwner, key, &value), S_OK);
    os::VariantClear(&value);
    // Changes after the insert, each through its own column write.
    os::BSTR text = os::SysAllocString(u"Shown name");
    ASSERT_EQ(task.SetDisplayName(text), S_OK);
    os::SysFreeString(text);
    os::BSTR trackers[2] = {os::SysAllocString(u"http://t1/a"), os::SysAllocString(u"http://t2/b")};
    ASSERT_EQ(task.SetTrackerUrl(trackers, 2), S_OK);
    for (os::BSTR url : trackers) os::SysFreeString(url);
    os::BSTR urls[3] = {os::SysAllocString(u"http://seed"), os::SysAllocString(u"http://ref"),
                        os::SysAllocString(u"http://stat")};
    ASSERT_EQ(m_task.extra->SetSeedUrlInfo(urls[0], urls[1], urls[2]), S_OK);
    for (os::BSTR url : urls) os::SysFreeString(url);
    // The reversed order differs from the files' own order, so a load that fell back to positions
    // 0, 1 would fail the comparison.
    const uint32_t order[] = {1, 0};
    ASSERT_EQ(m_task.extra->SetDownloadFileOrder(order, 2), S_OK);
    // Position 1 is x, with 30 bytes. Dropping the 100-byte file at position 0 is what makes the
    // expected resource size 30 and not 130.
    const uint32_t onlyX[] = {1};
    ASSERT_EQ(task.SetDownloadFile(onlyX, 1), S_OK);
    // The engine's answer: x complete with its ids, a.bin not asked for.
    Start();
    const int32_t engineTask = task.GetEngineTask();
    uint8_t cid[20], gcid[20];
    // The cid runs from 0x01 to 0x14 and the gcid from 0xA0 to 0xB3. They share no byte, so
    // swapped columns or a shifted copy cannot compare equal.
    for (int i = 0; i < 20; ++i) cid[i] = uint8_t(i + 1), gcid[i] = uint8_t(0xA0 + i);
    m_task.extra->GetFileObject(1, false)->UpdateCid(cid);
    m_task.extra->GetFileObject(1, false)->UpdateGcid(gcid);
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_DOWNLOADING);
    // The engine names a file by its primitive index: 3 is the file at position 1. With all 30 of
    // 30 bytes received, it is expected to load with status 3.
    m_control.te_ctl_set_bt_file(engineTask, 3, 2, 30, 30);
    ASSERT_EQ(Refresh(1), 1);
    task.DestroyEngineTask();
    Settle();

    // The family keeps its CBtTaskOwner by value, so this braced temporary may end with the
    // statement.
    CBtTaskLoadFamily family({&m_manager, &m_services});
    CFamilyLoadReport report(kTaskTypeBt, &family);
    os::ComPtr<CTaskBasic> basic;
    ASSERT_EQ(CTaskBasic::Create(&m_manager, &basic), S_OK);
    // Besides the manager given at creation, the new basic gets its id and type by hand. The save
    // path, name and other fields compared below have to come out of the rows.
    basic->SetTaskId(m_task.basic->GetTaskId());
    basic->SetType(2);
    os::ComPtr<ILoadingTask> loading(os::ComObject<CLoadingTaskBasic>::Create(basic.Get()));
    ILoadingTask* tasks[] = {loading.Get()};
    auto loader = os::ComObject<CTaskLoader>::Create(&report, &m_database.set.GetSealer());
    // The task rows are read with the file rows: both live until then, as in a command.
    CTaskLoadStatement taskRows(kBtTaskTableGroup, kAllColumns);
    CTaskLoadStatement fileRows(kBtFileTableGroup, kAllColumns);
    // Task rows go before file rows, because the family's file methods take the task or its extra
    // as the object to fill.
    for (CTaskLoadStatement* statement : {&taskRows, &fileRows}) {
        statement->SetTasks(tasks);
        ASSERT_TRUE(m_database.set.Execute(statement));
        ASSERT_TRUE(loader->ReadTaskRows(statement));
    }
    EXPECT_EQ(report.loaded, 1);
    auto* loaded = static_cast<CBtTask*>(basic->GetTaskObject());
    ASSERT_NE(loaded, nullptr);
    // Unloaded at the end as the keeper does: the extra first.
    struct Unload {
        CBtTask* task;
        CTaskBasic* basic;
        // A destructor also runs when a failing ASSERT returns from the test early. It is declared
        // after basic and so runs while basic still holds the task; once the task object is
        // cleared, the task pointer may no longer be used.
        ~Unload() {
            task->SetExtra(nullptr);
            basic->SetTaskObject(nullptr);
        }
    } unload{loaded, basic.Get()};
    CBtTaskExtra* extra = loaded->GetBtExtra();
    ASSERT_NE(extra, nullptr);

    const CBtTaskRecord& a = task.Record();
    const CBtTaskRecord& b = loaded->Record();
    EXPECT_EQ(b.savePath, a.savePath);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.seedFile, a.seedFile) << "the kernel's copy";
    EXPECT_EQ(b.displayName, u"Shown name");
    EXPECT_EQ(b.resourceSize, 30u);
    EXPECT_EQ(b.totalReceiveValidSize, a.totalReceiveValidSize);
    EXPECT_EQ(b.creationTime.GetValue(), a.creationTime.GetValue());
    EXPECT_EQ(loaded->Trackers(), (std::vector<std::u16string>{u"http://t1/a", u"http://t2/b"}));
    EXPECT_EQ(loaded->FileTable().SelectedPositions(), std::vector<uint32_t>{1});
    EXPECT_EQ(extra->Record().seedUrl, u"http://seed");
    EXPECT_EQ(extra->Record().referenceUrl, u"http://ref");
    EXPECT_EQ(extra->Record().statisticsReferenceUrl, u"http://stat");
    EXPECT_EQ(extra->Record().infoId, m_task.extra->Record().infoId);
    EXPECT_EQ(extra->DownloadFileOrder(), (std::vector<uint32_t>{1, 0}));
    ASSERT_EQ(extra->GetFileEntryCount(), 2u);
    for (uint32_t position = 0; position < 2; ++position) {
        SCOPED_TRACE(position);
        const CBtFile* was = m_task.extra->GetFileObject(position, false);
        const CBtFile* now = extra->GetFileObject(position, false);
        ASSERT_NE(now, nullptr);
        // The primitive index is checked beside the position because the two differ: x is at
        // position 1 but has index 3, and a refresh asks the engine by index.
        EXPECT_EQ(loaded->FileTable().GetPrimitiveIndex(position),
                  task.FileTable().GetPrimitiveIndex(position));
        EXPECT_EQ(now->GetName(), was->GetName());
        EXPECT_EQ(now->GetPath(), was->GetPath());
        EXPECT_EQ(now->GetSize(), was->GetSize());
        EXPECT_EQ(now->GetOffset(), was->GetOffset());
        EXPECT_EQ(now->GetReceivedSize(), was->GetReceivedSize());
        EXPECT_EQ(now->GetStatusValue(), was->GetStatusValue());
        EXPECT_EQ(now->GetFlags() & (CBtFile::kCidValid | CBtFile::kGcidValid),
                  was->GetFlags() & (CBtFile::kCidValid | CBtFile::kGcidValid));
    }
    const CBtFile* x = extra->GetFileObject(1, false);
    EXPECT_EQ(x->GetStatusValue(), 3u);
    EXPECT_EQ(x->GetReceivedSize(), 30u);
    EXPECT_EQ(extra->GetSelectedReceivedSize(), 30u);
    ASSERT_NE(x->GetCidIfKnown(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(x->GetCidIfKnown(), x->GetCidIfKnown() + 20),
              std::vector<uint8_t>(cid, cid + 20));
    // The expected value is the whole mask, so one of the two bits alone is not enough.
    EXPECT_EQ(x->GetFlags() & (CBtFile::kReceivedSizeSaved | CBtFile::kIdsSaved),
              CBtFile::kReceivedSizeSaved | CBtFile::kIdsSaved)
        << "what was loaded is not saved again";
    EXPECT_EQ(std::vector<uint8_t>(x->GetGcidIfKnown(), x->GetGcidIfKnown() + 20),
              std::vector<uint8_t>(gcid, gcid + 20));

    ExpectLoadedOperator(x->GetFileOperatorObject(), {15, 2, {}});
    EXPECT_EQ(extra->GetFileObject(0, false)->GetFileOperatorObject(), nullptr)
        << "a file without stored operator values gets no operator";
    os::ComPtr<IProxyInfo> loadedProxy;
    EXPECT_EQ(extra->GetProxy(0x1, loadedProxy.Put()), S_OK);
    EXPECT_TRUE(loadedProxy);
    os::VARIANT got;
    os::VariantInit(&got);
    ASSERT_EQ(extra->GetUserData(&kOwner, key, &got), S_OK);
    ASSERT_EQ(got.vt, os::VT_BSTR);
    EXPECT_EQ(os::BstrToString(got.bstrVal), u"value");
    os::VariantClear(&got);
    os::SysFreeString(key);
}

}  // namespace
}  // namespace ZkTorvane
