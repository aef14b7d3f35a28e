// One task of each family, written by its own insert into one TaskDb.dat, comes
// back field for field in a fresh kernel: the start-up list makes the basics,
// the task-load command the task objects and then the extras; a keyword search
// with loading makes basics and task objects in one command.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "family/bt/BtTaskLoadFamily.h"
#include "family/bt/BtTestSupport.h"
#include "family/bt/file/BtFile.h"
#include "family/emule/EmuleTaskLoadFamily.h"
#include "family/emule/EmuleTestSupport.h"
#include "family/p2sp/P2spTaskLoadFamily.h"
#include "family/p2sp/P2spTaskUpdateSubmitter.h"
#include "family/p2sp/P2spTestSupport.h"
#include "foundation/KernelResults.h"
#include "foundation/links/ProxyInfo.h"
#include "foundation/links/ProxyRecord.h"
#include "platform/DebugOutput.h"
#include "platform/text/Text.h"
#include "storage/ConfigurationStore.h"
#include "storage/StorageTestSupport.h"
#include "storage/task/TaskListLoadCommand.h"
#include "task/channel/TaskChannelInfo.h"
#include "task/core/TaskUpdateSubmitter.h"
#include "task/extra/TaskExtra.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/load/LoadedTaskBasic.h"
#include "task/load/TaskLoadEntryPoints.h"
#include "task/load/TaskLoader.h"
#include "task/load/TaskSearchLoader.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

// The owner under which SetCommonExtraValues stores its user data. Both sides of a comparison
// serialize the user data whole, so the owner id is compared along with the key and the value.
constexpr os::GUID kDataOwner = os::MakeGuid("6A1C3E58-92B4-4D07-8F15-C2E9A0B7D341");

// Makes an id of twenty equal bytes: Id(0xC1) is C1 repeated. Each id column in CreateTasks gets a
// fill of its own, because two columns swapped on reload would otherwise still compare equal.
CHashId20 Id(uint8_t fill) {
    std::array<uint8_t, 20> bytes;
    bytes.fill(fill);
    return CHashId20(bytes.data(), bytes.size());
}

// The kernel objects over one TaskDb.dat: the statement set, the executor, the
// task manager double (P2SP services, column writers) and the BitTorrent
// services. A second one over the same file knows nothing of the first.
struct Kernel {
    // The order counts: the statement set is opened and verified before the store and the host
    // take its address, and the host is initialised before the manager and the BitTorrent services
    // take its executor. db gives its handle up with Detach, so the set has it from there on.
    explicit Kernel(const std::u16string& path, const std::u16string& btFolder) {
        CSqliteDatabase db;
        EXPECT_TRUE(db.Open(path));
        set.Open(db.Detach(), true, StatementTable, SqlMacroTable);
        set.Verify();
        // EXPECT lets the constructor run on, so when this one fails, read it first: the failures
        // after it may only follow from it.
        EXPECT_EQ(set.GetState(), CStatementSet::kVerified);
        EXPECT_TRUE(store.Init(&set, StatementId::kSelectConfiguration,
                               StatementId::kInsertConfiguration,
                               StatementId::kUpdateConfiguration));
        host.SetStatementSet(&set);
        EXPECT_TRUE(host.Init());
        manager.executor = &host.executor();
        manager.store = &store;
        manager.sink = &commonSink;
        manager.p2spSink = &p2spSink;
        bt.executor = &host.executor();
        bt.statementSet = &set;
        bt.configurationFolder = btFolder;
    }
    // Commands still queued must finish before the executor shuts down, and the executor must be
    // down before the set closes, since the commands run the set's statements. What a test
    // submitted has therefore been run by the time the next Kernel opens the file.
    ~Kernel() {
        Settle();
        host.executor().Shutdown();
        set.Close();
    }
    // Pumps this thread's messages until the executor has no work left. A wait that ends without
    // that is reported as a failed expectation, and the test goes on.
    void Settle() {
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !host.executor().IsBusy(); }));
    }

    // Members are destroyed in reverse order, so the set outlives everything below that points to
    // it. The two submitters take the executor's address in their initialisers, which is why host
    // must stay declared above them.
    CTableVersionRegistry set;
    CConfigurationStore store;
    zk::testing::CommandHost host;
    CTaskUpdateSubmitter commonSink{&host.executor()};
    CP2spTaskUpdateSubmitter p2spSink{&host.executor()};
    CFakeP2spTaskManager manager;
    CFakeBtServices bt;
};

// What a created task holds that its rows keep, copied before it goes.
struct CommonExtraValues {
    CTaskExtraRecord record;
    // Serialized bytes in place of the entry objects, so that proxies from two kernels compare by
    // value.
    std::vector<std::vector<uint8_t>> proxies;
    std::vector<ChannelBlock> blocks;
    std::array<int64_t, kChannelCount> channelSizes{};
    std::string userData;
};

// One torrent file copied by value, stored in Created::btFiles at the index of its position. An id
// that is not known is an empty vector, which keeps it apart from a known id whose bytes happen to
// be zero.
struct BtFileValues {
    uint32_t primitiveIndex = 0;
    bool selected = false;
    std::u16string name, path;
    uint64_t size = 0, offset = 0, received = 0;
    uint32_t status = 0;
    std::vector<uint8_t> cid, gcid;
};

// The expected side of the comparisons: copies that outlive the kernel that made the tasks. Type 1
// is P2SP, 2 BitTorrent and 3 eD2k. When the creation of a task fails, CreateTasks returns before
// any of these maps is filled.
struct Created {
    std::map<uint32_t, int64_t> ids;  // by type
    std::map<uint32_t, uint16_t> basicFlags;
    std::map<uint32_t, bool> inRecycle;
    std::map<uint32_t, uint64_t> removal;  // the recycle-bin stamp, 0 outside the bin
    CP2spTaskRecord p2sp;
    CP2spTaskExtraRecord p2spExtra;
    CBtTaskRecord bt;
    CBtTaskExtraRecord btExtra;
    std::vector<std::u16string> trackers;
    std::vector<uint32_t> downloadFileOrder;
    std::vector<BtFileValues> btFiles;
    CEmuleTaskRecord emule;
    std::u16string emuleStatisticsUrl;
    std::map<uint32_t, CommonExtraValues> extras;                // by type
    // Has entries for types 1 and 3 only, since CreateTasks records no head-first values for the
    // BitTorrent task; at(2) would throw.
    std::map<uint32_t, std::pair<int32_t, uint32_t>> headFirst;  // by type: time, status
};

// A non-null id must point at 20 readable bytes; null, for an id not known, gives an empty vector.
std::vector<uint8_t> Bytes(const uint8_t* id) {
    return id ? std::vector<uint8_t>(id, id + 20) : std::vector<uint8_t>();
}

// The local reference ends on return, so the bare pointer is good only as long as the extra keeps
// its channel info. Null when the extra has none to give.
CTaskChannelInfo* ChannelInfoOf(CTaskExtra* extra) {
    os::ComPtr<ITaskChannelInfo> info;
    if (FAILED(extra->GetChannelInfo(info.Put()))) return nullptr;
    return os::ImplementationOf<CTaskChannelInfo>(info.Get());
}

// Used for the created task and for the reloaded one, so whatever the getters do to a value
// happens on both sides. An extra without channel info leaves blocks empty, which the size check
// in ExpectCommonExtraEqual then notices.
CommonExtraValues CommonValuesOf(CTaskExtra* extra) {
    CommonExtraValues values;
    values.record = *extra->GetExtraRecord();
    values.proxies = extra->GetProxies().SerializeEntries();
    if (CTaskChannelInfo* info = ChannelInfoOf(extra)) values.blocks = info->Blocks();
    values.channelSizes = extra->GetChannelAccounting().StoredSizes();
    values.userData = extra->SaveUserData();
    return values;
}

// The common extra's stored values, set on a task not yet committed; seed
// varies them per family.
void SetCommonExtraValues(CTaskExtra* extra, uint32_t seed) {
    // The seed keeps the families apart: seed 1 gives port 3129, special type 4, consumed size
    // 4001 and failure code 21, while seed 2 gives 3130, 5, 4002 and 22. A reload that mixed up
    // the rows of two tasks would therefore fail.
    CProxyRecord proxy{kProxyTypeHttp, u"proxy.example", static_cast<uint16_t>(3128 + seed), u"me",
                       u"pw"};
    os::ComPtr<CProxyInfo> info;
    // A failed ASSERT leaves this helper only; CreateTasks carries on with the values set so far.
    ASSERT_EQ(CProxyInfo::CreateFromProxyRecord(&proxy, info.Put()), S_OK);
    ASSERT_EQ(extra->SetProxy(0x5, info.Get()), S_OK);
    ASSERT_EQ(extra->SetSpecialType(seed + 3), S_OK);
    ASSERT_EQ(extra->SetOpenOnComplete(true), S_OK);
    ASSERT_EQ(extra->SetVipResourceEnableNecessary(true), S_OK);
    ASSERT_EQ(extra->SetConsumedVipSize(4000 + seed), S_OK);
    ASSERT_EQ(extra->SetForbidden(true), S_OK);
    ASSERT_EQ(extra->SetCreationRequestType(seed + 1), S_OK);
    extra->SetFailureErrorCode(seed + 20);
    // The loader takes the channel sizes from the BlockInfo totals: as a task
    // that received those blocks has them.
    static_cast<ILoadedExtra*>(extra)->LoadChannelSizes({0, 100 + seed, 100, 0, 0});
    // The blocks must add up to the sizes given just above. For seed 1, bytes 0 to 101 on channel
    // 1 make 101 and bytes 200 to 300 on channel 2 make 100. If one line changes and the other
    // does not, the reloaded sizes no longer match.
    static_cast<ILoadedExtra*>(extra)->SetBlocks({{0, 100 + seed, 1}, {200, 300, 2}});
    os::BSTR key = os::SysAllocString(u"k");
    os::VARIANT value;
    os::VariantInit(&value);
    value.vt = os::VT_BSTR;
    value.bstrVal = os::SysAllocString(u"v");
    // The result is kept and checked last, so both strings are freed even when the call fails.
    const HRESULT stored = extra->SetUserData(&kDataOwner, key, &value);
    os::SysFreeString(value.bstrVal);
    os::SysFreeString(key);
    EXPECT_EQ(stored, S_OK);
}

// blobs: the insert writes Proxy, BlockInfo and UserData (the channel sizes
// load from BlockInfo).
void ExpectCommonExtraEqual(const CommonExtraValues& was, const CommonExtraValues& now,
                            bool blobs = true, bool blocks = true) {
    // These five fields are compared whatever the two switches say. The blocks switch counts only
    // together with blobs, because the first return comes before it is looked at.
    EXPECT_EQ(now.record.failureErrorCode, was.record.failureErrorCode);
    EXPECT_EQ(now.record.specialType, was.record.specialType);
    EXPECT_EQ(now.record.flagWord, was.record.flagWord);
    EXPECT_EQ(now.record.consumedVipSize, was.record.consumedVipSize);
    EXPECT_EQ(now.record.creationRequestType, was.record.creationRequestType);
    if (!blobs) return;
    EXPECT_EQ(now.proxies, was.proxies);
    EXPECT_EQ(now.userData, was.userData);
    if (!blocks) return;
    // Fatal on purpose of the loop below, which indexes the reloaded blocks by the expected count.
    ASSERT_EQ(now.blocks.size(), was.blocks.size());
    for (size_t i = 0; i < was.blocks.size(); ++i) {
        EXPECT_EQ(now.blocks[i].begin, was.blocks[i].begin);
        EXPECT_EQ(now.blocks[i].end, was.blocks[i].end);
        EXPECT_EQ(now.blocks[i].channel, was.blocks[i].channel);
    }
    EXPECT_EQ(now.channelSizes, was.channelSizes);
}

// Compares the part of the record that the three families share; each family's own fields are
// compared by the callers. The recycle-bin stamp is not among these fields, and
// ExpectEveryFieldReloads checks it separately.
void ExpectTaskRecordEqual(const CTaskRecord& was, const CTaskRecord& now) {
    EXPECT_EQ(now.savePath, was.savePath);
    EXPECT_EQ(now.name, was.name);
    EXPECT_EQ(now.description, was.description);
    EXPECT_EQ(now.ownerWord, was.ownerWord);
    EXPECT_EQ(now.totalReceiveSize, was.totalReceiveSize);
    EXPECT_EQ(now.totalReceiveValidSize, was.totalReceiveValidSize);
    EXPECT_EQ(now.totalSendSize, was.totalSendSize);
    EXPECT_EQ(now.resourceSize, was.resourceSize);
    EXPECT_EQ(now.fileSafetyFlag, was.fileSafetyFlag);
    EXPECT_EQ(now.creationTime.GetValue(), was.creationTime.GetValue());
    EXPECT_EQ(now.downloadingPeriod, was.downloadingPeriod);
    // The committed bit is added to the expected side whether or not the copy had it, so a
    // reloaded task must carry it. The remaining bits have to match exactly.
    EXPECT_EQ(now.flags, was.flags | kTaskRecordCommitted);
}

std::pair<int32_t, uint32_t> HeadFirstOf(CTaskFileOperator* fileOperator) {
    // A pair that stands for a missing file operator, so that it does not pass for the times 15
    // and 30 that CreateTasks asks for.
    if (!fileOperator) return {-2, 0};
    uint32_t status = 0;
    (void)fileOperator->GetHeadFirstStatus(&status);
    return {fileOperator->GetVideoHeadFirstTime(), status};
}

using BeforeCommit = std::function<void(const std::vector<CTaskBasic*>&)>;

// The three tasks through their creation functions and inserts, with a
// non-default value in every column the inserts write; beforeCommit gets their
// basics (P2SP, BitTorrent, eD2k) just before the commits.
Created CreateTasks(const std::u16string& path, const std::u16string& folder,
                    const std::u16string& btFolder, const BeforeCommit& beforeCommit) {
    Created created;
    // Lives only as long as this function. Its destructor settles and closes the file, so the
    // tests later read what was really stored and not what a kernel still holds in memory.
    Kernel kernel(path, btFolder);

    os::ComPtr<CP2spTask> p2sp =
        MakeP2spTask(&kernel.manager, u"http://host/a/file.bin", folder, u"f.bin");
    EXPECT_TRUE(p2sp);
    // A function that returns a value cannot use ASSERT. The empty ids map returned here is what
    // makes SetUp stop the test.
    if (!p2sp) return created;
    (void)p2sp->UpdateUrlCodePage(936);
    (void)p2sp->UpdateReferenceUrlCodePage(65001);
    (void)p2sp->UpdateCid(Id(0xC1));
    (void)p2sp->UpdateGcid(Id(0x61));
    (void)p2sp->UpdateResourceSize(5000, true);
    (void)p2sp->UpdateFileCreated(true);
    (void)p2sp->UpdateFileSafetyFlag(3);
    (void)p2sp->UpdateReceiveSize(1200, true);
    (void)p2sp->UpdateReceiveValidSize(1100, true);
    (void)p2sp->UpdateSendSize(300, true);
    (void)p2sp->UpdateDownloadingPeriod(77);
    // Larger than the biggest signed 32-bit number, so the reload also shows that the column
    // brings the top bit back.
    p2sp->GetP2spRecord().ownerWord = 0x80000015;
    CP2spTaskExtra* p2spExtra = p2sp->GetP2spExtra();
    CP2spTaskExtraRecord& x = p2spExtra->GetP2spRecord();
    // Written straight into the record: it is the insert made by Commit that has to carry these
    // values into the row.
    x.resourceReportStrategy = 1;
    x.resourceUsageStrategy = 2;
    x.originResourceRetryTimes = 6;
    x.originResourceRetryInterval = 700;
    x.originResourceThreadCount = 9;
    x.resourceQueryCid = Id(0x9A);
    x.resourceQuerySize = 4321;
    x.downloadSpeedLimit = 128;
    x.receiveOriginResourceSize = 900;
    x.statisticsReferenceUrl = u"http://stats/";
    x.statisticsReferenceUrlCodePage = 950;
    x.cookie = u"SID=1";
    x.httpRequestHeader = u"X-Token: 2";
    SetCommonExtraValues(p2spExtra, 1);
    CTaskFileOperator* p2spOperator = p2spExtra->GetFileOperatorObject();
    (void)p2spOperator->SetVideoHeadFirstTime(15);
    (void)p2spOperator->SetHeadFirstStatus(2);
    EXPECT_EQ(p2sp->GetTaskBasic()->SetUserRead(true), S_OK);

    const std::u16string seed = folder + u"Root.torrent";
    // Three files of 100, 40 and 30 bytes, 170 in all. The selection {0, 2} below takes a.bin and
    // c.bin and leaves sub/b.bin out, so the reload has to restore selected and unselected files
    // alike.
    EXPECT_TRUE(os::WriteFile(
        seed, MakeTorrent("Root", {{{"a.bin"}, 100}, {{"sub", "b.bin"}, 40}, {{"c.bin"}, 30}})));
    BtTaskHandle bt;
    MakeBtTask(&bt, &kernel.manager, &kernel.bt, seed, folder, u"Root", {0, 2});
    EXPECT_TRUE(bt.task);
    if (!bt.task) return created;
    bt.task->Record().displayName = u"Shown";
    bt.task->Record().description = u"bt words";
    (void)bt.task->UpdateReceiveSize(60, true);
    (void)bt.task->UpdateDownloadingPeriod(33);
    // Not in the order of the files, so a reload that fell back to 0, 1, 2 would not pass.
    const uint32_t order[] = {2, 0, 1};
    EXPECT_EQ(bt.extra->SetDownloadFileOrder(order, 3), S_OK);
    // Three different texts, so that two swapped columns show up. They are in-parameters, which
    // leaves freeing them to this function.
    os::BSTR urls[3] = {os::SysAllocString(u"http://seed"), os::SysAllocString(u"http://ref"),
                        os::SysAllocString(u"http://stat")};
    EXPECT_EQ(bt.extra->SetSeedUrlInfo(urls[0], urls[1], urls[2]), S_OK);
    for (os::BSTR url : urls) os::SysFreeString(url);
    const CHashId20 cid = Id(0x11), gcid = Id(0x22);
    // Position 2 is c.bin, one of the two selected files.
    bt.extra->GetFileObject(2, true)->UpdateCid(cid.Data());
    bt.extra->GetFileObject(2, true)->UpdateGcid(gcid.Data());
    SetCommonExtraValues(bt.extra, 2);

    EmuleTaskCreation args;
    args.link = testing::kEmuleLink;
    args.name = u"a.avi";
    args.savePath = folder.c_str();
    args.referenceUrl = u"http://ref/";
    args.description = u"about it";
    os::ComPtr<ITask> emuleTask;
    EXPECT_EQ(CreateNewEmuleTask(&kernel.manager, args, emuleTask.Put()), S_OK);
    // The casts are unchecked and rely on CreateNewEmuleTask having made this object. A null
    // result stays null through both of them and ends the function on the next line.
    auto* emule = static_cast<CEmuleTask*>(static_cast<CTaskT*>(emuleTask.Get()));
    if (!emule) return created;
    CEmuleTaskRecord& r = emule->Record();
    r.configurationFilePath = u"/cfg/";
    r.cid = Id(0x33);
    r.gcid = Id(0x44);
    // The ids above are assigned as plain fields, which sets no flag, so the two valid bits are
    // set by hand.
    r.idFlags = CEmuleTaskRecord::kCidValid | CEmuleTaskRecord::kGcidValid;
    emule->UpdateReceiveSize(900, false);
    emule->UpdateSendSize(300, false);
    emule->UpdateReceiveValidSize(800, false);
    emule->UpdateDownloadingPeriod(42);
    emule->UpdateFileCreated(true);
    emule->UpdateFileSafetyFlag(2);
    r.ownerWord = 7;
    CEmuleTaskExtra* emuleExtra = emule->EmuleExtra();
    emuleExtra->LoadStatisticsReferenceUrl(u"http://stat/");
    SetCommonExtraValues(emuleExtra, 3);
    CTaskFileOperator* emuleOperator = emuleExtra->EnsureFileOperator();
    (void)emuleOperator->SetVideoHeadFirstTime(30);
    (void)emuleOperator->SetHeadFirstStatus(1);
    EXPECT_EQ(emule->GetTaskBasic()->SetPlayable(true), S_OK);

    // No task is stored at this point, so what a test changes in the hook has to reach the rows
    // through the inserts.
    beforeCommit({p2sp->GetTaskBasic(), bt.task->GetTaskBasic(), emule->GetTaskBasic()});
    EXPECT_EQ(p2sp->Commit(), S_OK);
    EXPECT_EQ(bt.task->Commit(), S_OK);
    EXPECT_EQ(emule->Commit(), S_OK);
    // The inserts run on the executor, so their results can be read only once it is idle.
    kernel.Settle();
    for (const auto& finished : kernel.host.finished()) EXPECT_EQ(finished.result, S_OK);

    // What they hold now, the inserts done (the torrent now lives in btFolder).
    for (CTaskT* task : std::initializer_list<CTaskT*>{p2sp.Get(), bt.task.Get(), emule}) {
        // The type comes from the basic and not from the place in the list, so the maps stay right
        // if the list is reordered.
        CTaskBasic* basic = task->GetTaskBasic();
        created.ids[basic->GetTypeValue()] = basic->GetTaskId();
        // ExpectEveryFieldReloads masks the reloaded flags with the same three bits. A flag added
        // here has to be added there too.
        created.basicFlags[basic->GetTypeValue()] =
            basic->GetFlags() &
            (CTaskBasic::kUserRead | CTaskBasic::kPlayable | CTaskBasic::kBackground);
        created.inRecycle[basic->GetTypeValue()] = basic->IsInRecycleFlag();
        created.removal[basic->GetTypeValue()] =
            basic->IsInRecycleFlag() ? task->GetTaskRecord()->removingToRecycleTime.GetValue() : 0;
    }
    created.p2sp = p2sp->GetP2spRecord();
    created.p2spExtra = p2spExtra->GetP2spRecord();
    created.extras[1] = CommonValuesOf(p2spExtra);
    created.headFirst[1] = HeadFirstOf(p2spOperator);
    created.bt = bt.task->Record();
    created.btExtra = bt.extra->Record();
    created.trackers = bt.task->Trackers();
    created.downloadFileOrder = bt.extra->DownloadFileOrder();
    for (uint32_t position = 0; position < bt.extra->GetFileEntryCount(); ++position) {
        const CBtFile* file = bt.extra->GetFileObject(position, false);
        // A missing file is reported and skipped, which leaves btFiles shorter than the file
        // table; the positions after it would then no longer match their index.
        EXPECT_NE(file, nullptr) << position;
        if (!file) continue;
        created.btFiles.push_back({bt.task->FileTable().GetPrimitiveIndex(position),
                                   bt.task->FileTable().IsSelected(position), file->GetName(),
                                   file->GetPath(), file->GetSize(), file->GetOffset(),
                                   file->GetReceivedSize(), file->GetStatusValue(),
                                   Bytes(file->GetCidIfKnown()), Bytes(file->GetGcidIfKnown())});
    }
    created.extras[2] = CommonValuesOf(bt.extra);
    created.emule = emule->Record();
    os::BSTR url = nullptr;
    EXPECT_EQ(emuleExtra->GetStatisticsReferenceUrl(&url), S_OK);
    created.emuleStatisticsUrl = os::BstrToString(url);
    os::SysFreeString(url);
    created.extras[3] = CommonValuesOf(emuleExtra);
    created.headFirst[3] = HeadFirstOf(emuleOperator);

    // The links are undone while the kernel is still there. The local references go next and the
    // kernel last, since it was declared before them.
    UnloadP2spTask(p2sp.Get());
    bt.Unload();
    UnlinkEmuleTask(emule->GetTaskBasic());
    return created;
}

// The task manager as the start-up list and the loads see it: basics made as
// it makes them, the three real families, reports logged.
class CReloadTarget : public ITaskListLoadTarget,
                      public ILoadInitiallyCallback,
                      public ITaskLoadReport {
public:
    using Interfaces = os::InterfaceMap<ITaskListLoadTarget, ILoadInitiallyCallback>;

    // Keeps bare pointers to the manager and the services, which belong to a Kernel. That Kernel
    // has to outlive the target, as it does in the tests, where it is declared first.
    CReloadTarget(CFakeP2spTaskManager* manager, IBtTaskServices* bt)
        : m_manager(manager), m_p2sp(manager), m_bt({manager, bt}), m_emule(manager) {}

    bool IsLoadedInitially() override { return listLoaded; }
    bool IsTaskKnown(int64_t id) override { return basics.count(id) != 0; }
    HRESULT AddLoadedTaskBasic(const CLoadedTaskBasicRow& row, os::IUnknown** ppBasic) override {
        os::ComPtr<CTaskBasic> basic;
        const HRESULT hr = CreateLoadedTaskBasic(m_manager, row, &basic);
        if (FAILED(hr)) return hr;
        // The map takes a reference of its own here, and Detach below gives the local one to the
        // caller. The copy has to come first because Detach leaves the local pointer empty. A row
        // that could not be made into a basic has already returned and leaves both maps as they
        // were.
        basics[row.taskId] = basic;
        categories[row.taskId] = row.categoryId;
        *ppBasic = static_cast<ITaskBasic*>(basic.Detach());
        return S_OK;
    }
    // LoadList waits for this flag. A failed list leaves it false, so the wait there ends in a
    // failed assertion.
    void OnLoadedInitially(HRESULT result) override { listLoaded = SUCCEEDED(result); }
    HRESULT ItemLoaded(os::IUnknown*, uint32_t, os::IUnknown*) override {
        ++items;
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        // This line shares the log with the load reports, so a test that lists the basics first
        // clears the log before it compares a load's lines.
        log.push_back("list " + std::to_string(result));
        return S_OK;
    }

    // The families are members of this object, so the pointer carries no ownership and ends with
    // the target. A type outside 1 to 3 gets null.
    ITaskLoadFamily* GetLoadFamily(uint32_t type) override {
        switch (type) {
            case 1:
                return &m_p2sp;
            case 2:
                return &m_bt;
            case 3:
                return &m_emule;
            default:
                return nullptr;
        }
    }
    void RegisterTask(CTaskBasic* basic) override {
        // The log is how the tests see order: each report adds one line with the task's type, such
        // as "register 2", and whole lists are compared. A repeated, missing or misplaced report
        // therefore fails.
        log.push_back("register " + std::to_string(basic->GetTypeValue()));
    }
    void OnTaskLoaded(CTaskBasic* basic) override {
        log.push_back("loaded " + std::to_string(basic->GetTypeValue()));
    }
    void OnTaskLoadFailed(CTaskBasic* basic, HRESULT result) override {
        // Written as an unsigned number, so E_FAIL, 0x80004005, becomes 2147500037. Expected lines
        // must be built with the same cast.
        log.push_back("failed " + std::to_string(basic->GetTypeValue()) + " " +
                      std::to_string(static_cast<uint32_t>(result)));
    }
    void OnNothingToLoad(HRESULT) override { log.push_back("nothing"); }
    void OnLoadCompleted(HRESULT result) override {
        log.push_back("completed " + std::to_string(result));
    }

    // As the keeper lets a task go: the extra's link, then the task object.
    void UnloadAll() {
        // Cuts the links from the outside in: the extra's way back to its task, the task's extra,
        // then the basic's task object. The basics stay in the map without task objects, a state
        // one search test goes on from; a basic that has none already is skipped.
        for (auto& [id, basic] : basics) {
            CTaskT* task = basic->GetTaskObject();
            if (!task) continue;
            if (ITaskExtraCore* extra = task->GetExtraCore()) extra->SetTask(nullptr);
            task->SetExtra(nullptr);
            // May let go of the last reference, so task must not be used after this line.
            basic->SetTaskObject(nullptr);
        }
    }

    std::map<int64_t, os::ComPtr<CTaskBasic>> basics;
    std::map<int64_t, int32_t> categories;
    bool listLoaded = false;
    int items = 0;
    std::vector<std::string> log;

private:
    ITaskManagerServices* m_manager;
    CP2spTaskLoadFamily m_p2sp;
    CBtTaskLoadFamily m_bt;
    CEmuleTaskLoadFamily m_emule;
};

// The subset filter's side of a search with loading: a search of one kind over
// every category without a view filter, which keeps each task found.
class CSearchRequest : public ITaskSearchRequest {
public:
    using Interfaces = os::InterfaceMap<ITaskSearchRequest>;

    CSearchRequest(int32_t kind, std::u16string keyword)
        : m_kind(kind), m_keyword(std::move(keyword)) {}

    int32_t GetSearchKind() override { return m_kind; }
    std::u16string GetKeyword() override { return m_keyword; }
    uint32_t GetCategoryId() override { return kAllCategories; }
    void GetTaskFilter(CTaskFilterSql*) override {}
    void SetResultTaskIds(std::vector<uint64_t>) override {}
    void AppendFoundTask(os::IUnknown* task) override {
        // Kept without a reference. The basic has to be held elsewhere, here by the target's map
        // or by the map a test has moved out of it.
        appended.push_back(os::ImplementationOf<CTaskBasic>(task));
    }

    std::vector<CTaskBasic*> appended;

protected:
    virtual ~CSearchRequest() = default;

private:
    const int32_t m_kind;
    const std::u16string m_keyword;
};

// The caller's callback of a search: each task found (which its request has
// by then) and the result.
class CSearchCallback : public ICategoryViewSubsetFilter2Callback {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewSubsetFilter2Callback>;

    explicit CSearchCallback(CSearchRequest* search) : request(search) {}

    void ItemFound(os::IUnknown*, uint32_t, os::IUnknown* task) override {
        CTaskBasic* basic = os::ImplementationOf<CTaskBasic>(task);
        // Looks at the last entry only, so the request must have been given this very task
        // directly before the callback hears of it. The empty test comes first because back()
        // needs an entry.
        EXPECT_TRUE(!request->appended.empty() && request->appended.back() == basic)
            << "the request has the task first";
        found.push_back(basic);
    }
    void Complete(os::IUnknown*, HRESULT hr, uint32_t) override { result = hr; }

    const os::ComPtr<CSearchRequest> request;
    std::vector<CTaskBasic*> found;
    // Stands for "not finished": Search pumps until the value changes, so a search that really
    // ended with E_PENDING would look as if it were still running.
    HRESULT result = E_PENDING;

protected:
    virtual ~CSearchCallback() = default;
};

class FamilyReloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine control is loaded and reset before the first task is made, and a failure of
        // either stops the test here.
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        m_folder = m_dir.path() + u"/";
        // BeforeCommit is called from SetUp and not from a constructor, so the call reaches the
        // override of a derived fixture.
        m_created =
            CreateTasks(m_path, m_folder, m_dir.File(u"bt"),
                        [this](const std::vector<CTaskBasic*>& basics) { BeforeCommit(basics); });
        // Fewer than three ids means that a creation failed and CreateTasks returned early.
        ASSERT_EQ(m_created.ids.size(), 3u);
    }

    // What a test does to the new tasks (P2SP, BitTorrent, eD2k) before their commit.
    virtual void BeforeCommit(const std::vector<CTaskBasic*>&) {}

    // Loads the basics to level 1 (task objects) or 2 (extras) through the
    // entry point by basics, and waits for the command's end.
    static void Load(Kernel& kernel, CReloadTarget* target, int32_t level) {
        // The level passed in is one below the level reached: with 0 the basics end at
        // GetLoadLevel 1, with 1 at level 2.
        std::vector<ITaskBasic*> basics;
        for (auto& [id, basic] : target->basics) basics.push_back(basic.Get());
        auto loader = os::ComObject<CTaskLoader>::Create(target, &kernel.set.GetSealer());
        auto command = std::make_unique<CTaskLoadCommand>(loader.Get());
        ASSERT_EQ(
            LoadTasksByInterface(command.get(), basics.data(), uint32_t(basics.size()), level),
            S_OK);
        // Taken before the command is submitted. Without it, a "completed" line left as the last
        // entry by an earlier load would end the wait at once.
        const size_t before = target->log.size();
        ASSERT_EQ(kernel.host.executor().Submit(command.release()), S_OK);
        ASSERT_TRUE(zk::testing::PumpUntil([&] {
            // Searching back from position 0 tests the start of the text only, so the wait ends
            // for any result code that follows the word.
            return target->log.size() > before && target->log.back().rfind("completed", 0) == 0;
        }));
    }

    // A search with loading through target (the start-up list's side, the
    // families and the registration) and the kernel's keeper; waits for its end.
    static os::ComPtr<CSearchCallback> Search(Kernel& kernel, CReloadTarget* target, int32_t kind,
                                              const std::u16string& keyword) {
        auto request = os::ComObject<CSearchRequest>::Create(kind, keyword);
        auto callback = os::ComObject<CSearchCallback>::Create(request.Get());
        auto command = std::make_unique<CTaskSearchLoadingCommand>(
            0, TaskSearchLoadServices{target, &kernel.manager, target});
        EXPECT_EQ(command->Start(request.Get()), S_OK);
        EXPECT_EQ(command->SetCallback(callback.Get(), callback.Get(), 1), S_OK);
        EXPECT_EQ(kernel.host.executor().Submit(std::move(command)), S_OK);
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return callback->result != E_PENDING; }));
        // The request and the callback are told of each task by separate calls. Equal lists show
        // that neither side missed a task, heard one twice or got them in another order.
        EXPECT_EQ(callback->request->appended, callback->found);
        return callback;
    }
    // The basics by type (1 P2SP, 2 BitTorrent, 3 eD2k).
    std::vector<CTaskBasic*> BasicsInTypeOrder(CReloadTarget& target) {
        // Call it only when all three basics exist: indexing the map with an id it does not hold
        // would add an empty entry to it and give a null pointer back.
        std::vector<CTaskBasic*> basics;
        for (uint32_t type : {1u, 2u, 3u})
            basics.push_back(target.basics[m_created.ids.at(type)].Get());
        return basics;
    }

    void ExpectBaseEqual(CReloadTarget& target) {
        const Created& c = m_created;
        auto* p2sp = static_cast<CP2spTask*>(target.basics[c.ids.at(1)]->GetTaskObject());
        auto* bt = static_cast<CBtTask*>(target.basics[c.ids.at(2)]->GetTaskObject());
        auto* emule = static_cast<CEmuleTask*>(target.basics[c.ids.at(3)]->GetTaskObject());
        // Task objects exist from load level 1 on. The check is fatal because the rest reads
        // through all three pointers.
        ASSERT_TRUE(p2sp && bt && emule);
        {
            SCOPED_TRACE("P2SP");
            const CP2spTaskRecord& now = p2sp->GetP2spRecord();
            ExpectTaskRecordEqual(c.p2sp, now);
            EXPECT_EQ(now.url, c.p2sp.url);
            EXPECT_EQ(now.referenceUrl, c.p2sp.referenceUrl);
            // The two code pages are compared with the numbers CreateTasks passed in and not with
            // the copied record, so a value lost on its way into the record fails here too.
            EXPECT_EQ(now.urlCodePage, 936u);
            EXPECT_EQ(now.referenceUrlCodePage, 65001u);
            EXPECT_EQ(now.namingType, c.p2sp.namingType);
            // Only these four bits are compared; the others in p2spFlags may differ without
            // failing the test.
            EXPECT_EQ(now.p2spFlags & (kP2spCidValid | kP2spGcidValid | kP2spFileNameFixed |
                                       kP2spOriginSupportsRange),
                      c.p2sp.p2spFlags & (kP2spCidValid | kP2spGcidValid | kP2spFileNameFixed |
                                          kP2spOriginSupportsRange));
            EXPECT_EQ(now.cid, c.p2sp.cid);
            EXPECT_EQ(now.gcid, c.p2sp.gcid);
        }
        {
            SCOPED_TRACE("BitTorrent");
            ExpectTaskRecordEqual(c.bt, bt->Record());
            EXPECT_EQ(bt->Record().seedFile, c.bt.seedFile);
            EXPECT_EQ(bt->Record().displayName, c.bt.displayName);
            EXPECT_EQ(bt->Trackers(), c.trackers);
            // Rebuilt from the per-file copies. With a.bin and c.bin selected it holds 0 and 2,
            // which the reloaded table must answer in that order.
            std::vector<uint32_t> selected;
            for (uint32_t position = 0; position < c.btFiles.size(); ++position)
                if (c.btFiles[position].selected) selected.push_back(position);
            EXPECT_EQ(bt->FileTable().SelectedPositions(), selected);
        }
        {
            SCOPED_TRACE("eD2k");
            const CEmuleTaskRecord& now = emule->Record();
            ExpectTaskRecordEqual(c.emule, now);
            EXPECT_EQ(now.link, c.emule.link);
            EXPECT_EQ(now.referenceUrl, c.emule.referenceUrl);
            EXPECT_EQ(now.configurationFilePath, c.emule.configurationFilePath);
            EXPECT_EQ(now.fileHash, c.emule.fileHash);
            EXPECT_EQ(now.idFlags, c.emule.idFlags);
            EXPECT_EQ(now.cid, c.emule.cid);
            EXPECT_EQ(now.gcid, c.emule.gcid);
        }
    }

    void ExpectDetailEqual(CReloadTarget& target) {
        const Created& c = m_created;
        auto* p2sp = static_cast<CP2spTask*>(target.basics[c.ids.at(1)]->GetTaskObject());
        auto* bt = static_cast<CBtTask*>(target.basics[c.ids.at(2)]->GetTaskObject());
        auto* emule = static_cast<CEmuleTask*>(target.basics[c.ids.at(3)]->GetTaskObject());
        ASSERT_TRUE(p2sp && bt && emule);
        CP2spTaskExtra* p2spExtra = p2sp->GetP2spExtra();
        CBtTaskExtra* btExtra = bt->GetBtExtra();
        CEmuleTaskExtra* emuleExtra = emule->EmuleExtra();
        // The extras come with the second level, so this part cannot be used after a load to level
        // 1.
        ASSERT_TRUE(p2spExtra && btExtra && emuleExtra);
        {
            SCOPED_TRACE("P2SP");
            ExpectCommonExtraEqual(c.extras.at(1), CommonValuesOf(p2spExtra));
            const CP2spTaskExtraRecord& was = c.p2spExtra;
            const CP2spTaskExtraRecord& now = p2spExtra->GetP2spRecord();
            EXPECT_EQ(now.resourceReportStrategy, was.resourceReportStrategy);
            EXPECT_EQ(now.resourceUsageStrategy, was.resourceUsageStrategy);
            EXPECT_EQ(now.originResourceRetryTimes, was.originResourceRetryTimes);
            EXPECT_EQ(now.originResourceRetryInterval, was.originResourceRetryInterval);
            EXPECT_EQ(now.originResourceThreadCount, was.originResourceThreadCount);
            EXPECT_EQ(now.resourceQueryCid, was.resourceQueryCid);
            EXPECT_EQ(now.resourceQuerySize, was.resourceQuerySize);
            EXPECT_EQ(now.downloadSpeedLimit, was.downloadSpeedLimit);
            EXPECT_EQ(now.receiveOriginResourceSize, was.receiveOriginResourceSize);
            EXPECT_EQ(now.statisticsReferenceUrl, was.statisticsReferenceUrl);
            EXPECT_EQ(now.statisticsReferenceUrlCodePage, was.statisticsReferenceUrlCodePage);
            EXPECT_EQ(now.cookie, was.cookie);
            EXPECT_EQ(now.httpRequestHeader, was.httpRequestHeader);
            // A reloaded extra without a file operator gives the pair -2 and 0, which differs from
            // what the created task held.
            EXPECT_EQ(HeadFirstOf(p2spExtra->FindFileOperator()), c.headFirst.at(1));
        }
        {
            // Proxies and user data are compared for this family too; only blocks and channel
            // sizes are left out. Seed 2 stored the blocks 0 to 102 and 200 to 300, while the
            // selected files cover bytes 0 to 100 and 140 to 170 of the torrent, so the list
            // cannot come back unchanged.
            SCOPED_TRACE("BitTorrent");
            // The BitTorrent insert writes no Proxy, BlockInfo or UserData yet
            // (its insert source leaves them out): only the record compares.
            // A BitTorrent task keeps only the blocks inside its selected files.
            ExpectCommonExtraEqual(c.extras.at(2), CommonValuesOf(btExtra), true, false);
            EXPECT_EQ(btExtra->Record().seedUrl, c.btExtra.seedUrl);
            EXPECT_EQ(btExtra->Record().referenceUrl, c.btExtra.referenceUrl);
            EXPECT_EQ(btExtra->Record().statisticsReferenceUrl, c.btExtra.statisticsReferenceUrl);
            EXPECT_EQ(btExtra->Record().infoId, c.btExtra.infoId);
            EXPECT_EQ(btExtra->DownloadFileOrder(), c.downloadFileOrder);
            // Fatal, since the loop takes its positions from the expected list and reads the
            // reloaded extra with them.
            ASSERT_EQ(btExtra->GetFileEntryCount(), c.btFiles.size());
            for (uint32_t position = 0; position < c.btFiles.size(); ++position) {
                SCOPED_TRACE(position);
                const BtFileValues& was = c.btFiles[position];
                const CBtFile* now = btExtra->GetFileObject(position, false);
                ASSERT_NE(now, nullptr);
                EXPECT_EQ(bt->FileTable().GetPrimitiveIndex(position), was.primitiveIndex);
                EXPECT_EQ(bt->FileTable().IsSelected(position), was.selected);
                EXPECT_EQ(now->GetName(), was.name);
                EXPECT_EQ(now->GetPath(), was.path);
                EXPECT_EQ(now->GetSize(), was.size);
                EXPECT_EQ(now->GetOffset(), was.offset);
                EXPECT_EQ(now->GetReceivedSize(), was.received);
                EXPECT_EQ(now->GetStatusValue(), was.status);
                EXPECT_EQ(Bytes(now->GetCidIfKnown()), was.cid);
                EXPECT_EQ(Bytes(now->GetGcidIfKnown()), was.gcid);
            }
        }
        {
            SCOPED_TRACE("eD2k");
            ExpectCommonExtraEqual(c.extras.at(3), CommonValuesOf(emuleExtra));
            os::BSTR url = nullptr;
            ASSERT_EQ(emuleExtra->GetStatisticsReferenceUrl(&url), S_OK);
            EXPECT_EQ(os::BstrToString(url), c.emuleStatisticsUrl);
            os::SysFreeString(url);
            EXPECT_EQ(HeadFirstOf(emuleExtra->GetFileOperatorObject()), c.headFirst.at(3));
        }
    }

    // The start-up list of a fresh kernel: the basics.
    static void LoadList(Kernel& kernel, CReloadTarget* target) {
        // A failed ASSERT leaves only this helper. The callers wrap it in ASSERT_NO_FATAL_FAILURE
        // so that a test does not go on with a list that never loaded.
        auto list = std::make_unique<CTaskListLoadCommand>();
        ASSERT_EQ(list->SetCallback(static_cast<ILoadInitiallyCallback*>(target), nullptr, 1),
                  S_OK);
        ASSERT_EQ(list->QueueStatements(target), 0);
        // The command passes to the executor with release, so nothing here may touch it
        // afterwards.
        ASSERT_EQ(kernel.host.executor().Submit(list.release()), S_OK);
        ASSERT_TRUE(zk::testing::PumpUntil([&] { return target->listLoaded; }));
    }

    // Runs sql on the file while no kernel has it open.
    void Change(const std::string& sql) {
        sqlite3* db = testing::OpenRaw(m_path);
        ASSERT_NE(db, nullptr);
        EXPECT_TRUE(testing::Exec(db, sql)) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // Every row of every task table, as text.
    std::string StoredRows() {
        // Opened read-only: ExpectLoadedAsUnsafe calls this while a kernel has the file open as
        // well. Settle that kernel first, or a write still under way could be missed.
        sqlite3* db = testing::OpenRaw(m_path, SQLITE_OPEN_READONLY);
        std::string rows;
        for (const char* table : {"TaskBase", "P2spTask", "BtTask", "BtFile", "EmuleTask"})
            rows += testing::QueryRows(db, std::string("SELECT * FROM ") + table) + "\n";
        sqlite3_close(db);
        return rows;
    }
    std::string IdText(uint32_t type) const { return std::to_string(m_created.ids.at(type)); }
    void ExpectLoadedAsUnsafe(const char* column, const std::map<uint32_t, std::u16string>& values);

    // In fresh kernels, level by level as the kernel loads on demand and both
    // levels in one load: every task comes back as m_created holds it.
    void ExpectEveryFieldReloads();

    zk::testing::EngineControl m_control;
    // Has to stay declared above m_path, whose initialiser asks it for a file name; members are
    // initialised in the order of their declaration.
    zk::testing::TempDir m_dir;
    std::u16string m_path = m_dir.File(u"TaskDb.dat");
    std::u16string m_folder;
    Created m_created;
};

void FamilyReloadTest::ExpectEveryFieldReloads() {
    // Each pass opens a kernel of its own on the same file. The second one reads what the first
    // left behind, so a load that altered a stored value on the way would show there.
    for (const bool inOneLoad : {false, true}) {
        SCOPED_TRACE(inOneLoad ? "both levels in one load" : "level by level");
        Kernel kernel(m_path, m_dir.File(u"bt"));
        auto target = os::ComObject<CReloadTarget>::Create(&kernel.manager, &kernel.bt);
        ASSERT_NO_FATAL_FAILURE(LoadList(kernel, target.Get()));
        EXPECT_EQ(target->items, 3);
        ASSERT_EQ(target->basics.size(), 3u);
        for (const auto& [type, id] : m_created.ids) {
            SCOPED_TRACE(type);
            ASSERT_EQ(target->basics.count(id), 1u);
            CTaskBasic* basic = target->basics[id].Get();
            EXPECT_EQ(basic->GetTypeValue(), type);
            // The list makes basics only; without a load command they stay at level 0, with no
            // task object.
            EXPECT_EQ(basic->GetLoadLevel(), 0u);
            EXPECT_EQ(basic->GetFlags() &
                          (CTaskBasic::kUserRead | CTaskBasic::kPlayable | CTaskBasic::kBackground),
                      m_created.basicFlags.at(type));
            EXPECT_EQ(basic->IsInRecycleFlag(), m_created.inRecycle.at(type));
            EXPECT_EQ(target->categories[id], -1);
        }

        // Here the base values are checked before the extras exist and once more after the second
        // level, so a second load that spoiled a base field would be caught.
        if (!inOneLoad) {
            Load(kernel, target.Get(), 0);
            for (auto& [id, basic] : target->basics) EXPECT_EQ(basic->GetLoadLevel(), 1u);
            ExpectBaseEqual(*target);
        }
        // Drops the lines of the list and of the first load. From here both passes must give the
        // same log: a task is registered again by the second level although its object exists
        // already.
        target->log.clear();
        Load(kernel, target.Get(), 1);
        for (auto& [id, basic] : target->basics) EXPECT_EQ(basic->GetLoadLevel(), 2u);
        // One report each: P2SP, BitTorrent after its file rows, eD2k.
        EXPECT_EQ(target->log,
                  (std::vector<std::string>{"register 1", "loaded 1", "register 2", "loaded 2",
                                            "register 3", "loaded 3", "completed 0"}));
        ExpectBaseEqual(*target);
        ExpectDetailEqual(*target);
        for (const auto& [type, id] : m_created.ids) {
            CTaskT* task = target->basics[id]->GetTaskObject();
            ASSERT_NE(task, nullptr);
            // The expected stamp is 0 for a task outside the bin, so a stamp that appears from
            // nowhere fails as well.
            EXPECT_EQ(task->GetTaskRecord()->removingToRecycleTime.GetValue(),
                      m_created.removal.at(type))
                << type;
        }
        // The task objects are let go while the kernel they were loaded with still exists.
        target->UnloadAll();
    }
}

// A keyword search in a fresh kernel: the matches become basics and task
// objects with their stored base values, each found once (the BitTorrent task
// after its file rows); a match already loaded is found as it is, and the
// keeper's basics without task objects get them.
TEST_F(FamilyReloadTest, ASearchWithLoadingMakesTheMatchesWithTheirBaseValues) {
    Kernel kernel(m_path, m_dir.File(u"bt"));
    auto target = os::ComObject<CReloadTarget>::Create(&kernel.manager, &kernel.bt);
    // An empty keyword matches every name.
    os::ComPtr<CSearchCallback> all = Search(kernel, target.Get(), kSearchByName, u"");
    EXPECT_EQ(all->result, S_OK);
    ASSERT_EQ(target->basics.size(), 3u);
    const std::vector<CTaskBasic*> basics = BasicsInTypeOrder(*target);
    EXPECT_EQ(all->found, basics);
    // A search registers what it makes but sends none of the "loaded" or "completed" reports of a
    // load command.
    EXPECT_EQ(target->log, (std::vector<std::string>{"register 1", "register 2", "register 3"}));
    for (CTaskBasic* basic : basics) EXPECT_EQ(basic->GetLoadLevel(), 1u);
    ExpectBaseEqual(*target);

    // From now on the keeper knows the three basics, so the next search meets them in memory.
    for (auto& [id, basic] : target->basics) kernel.manager.keeper[id] = basic.Get();
    CTaskBasic* bt = basics[1];
    CTaskT* btTask = bt->GetTaskObject();
    // A value changed in memory only: the base columns are not read again.
    ASSERT_EQ(btTask->UpdateDescription(u"changed in memory"), 1);
    // The stored display name is "Shown", so the match lies inside the name and ignores case. It
    // is found for the BitTorrent task alone.
    os::ComPtr<CSearchCallback> shown = Search(kernel, target.Get(), kSearchByDisplayName, u"HOWN");
    EXPECT_EQ(shown->result, S_OK);
    EXPECT_EQ(shown->found, std::vector<CTaskBasic*>{bt});
    // The same pointer as before the search, so no second task object was made for the match.
    EXPECT_EQ(bt->GetTaskObject(), btTask);
    EXPECT_EQ(btTask->GetTaskRecord()->description, u"changed in memory");
    EXPECT_EQ(target->basics.size(), 3u);

    // The basics stay known but lose their task objects. The same search has to make them anew,
    // which gives three more "register" lines and brings the stored description back in place of
    // the one changed in memory.
    target->UnloadAll();
    target->log.clear();
    all = Search(kernel, target.Get(), kSearchByName, u"");
    EXPECT_EQ(all->result, S_OK);
    EXPECT_EQ(all->found, basics);
    EXPECT_EQ(target->basics.size(), 3u);
    EXPECT_EQ(target->log, (std::vector<std::string>{"register 1", "register 2", "register 3"}));
    ExpectBaseEqual(*target);
    target->UnloadAll();
}

// The keeper is where a search looks for its matches in memory: one it holds
// is found as it is, and no second basic is made for it, even when the
// start-up list's side does not know it.
TEST_F(FamilyReloadTest, ASearchTakesTheKeepersMatchesAndMakesNoSecondBasic) {
    Kernel kernel(m_path, m_dir.File(u"bt"));
    auto target = os::ComObject<CReloadTarget>::Create(&kernel.manager, &kernel.bt);
    ASSERT_EQ(Search(kernel, target.Get(), kSearchByName, u"")->result, S_OK);
    const std::vector<CTaskBasic*> basics = BasicsInTypeOrder(*target);
    // The references move to a map the target cannot see: the basics and their task objects live
    // on while IsTaskKnown answers false for them.
    std::map<int64_t, os::ComPtr<CTaskBasic>> kept = std::move(target->basics);
    // A moved-from map is valid but not certain to be empty, and the check further down needs it
    // empty.
    target->basics.clear();
    for (auto& [id, basic] : kept) kernel.manager.keeper[id] = basic.Get();
    target->log.clear();
    os::ComPtr<CSearchCallback> again = Search(kernel, target.Get(), kSearchByName, u"");
    EXPECT_EQ(again->result, S_OK);
    EXPECT_EQ(again->found, basics);
    EXPECT_TRUE(target->basics.empty()) << "no basic made beside the keeper's";
    // Without a keeper the search could not tell them: it does not start.
    auto request = os::ComObject<CSearchRequest>::Create(kSearchByName, u"");
    EXPECT_EQ(
        CTaskSearchLoadingCommand(0, TaskSearchLoadServices{target.Get(), nullptr, target.Get()})
            .Start(request.Get()),
        E_POINTER);
    // UnloadAll walks the target's own map, so the basics have to be back in it first.
    target->basics = std::move(kept);
    target->UnloadAll();
}

// The rows before a failing statement stand, as the command reports them; the
// BitTorrent task rows wait for their file rows, so no BitTorrent task object
// is left without its files.
TEST_F(FamilyReloadTest, ASearchWhoseFileRowsFailLeavesNoBitTorrentTaskWithoutFiles) {
    Kernel kernel(m_path, m_dir.File(u"bt"));
    // The table goes through a second connection once the kernel is open, so the failure comes
    // when the search runs its file-row statement and not on opening.
    sqlite3* other = testing::OpenRaw(m_path);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(testing::Exec(other, "DROP TABLE BtFile"));
    sqlite3_close(other);
    auto target = os::ComObject<CReloadTarget>::Create(&kernel.manager, &kernel.bt);
    os::ComPtr<CSearchCallback> all = Search(kernel, target.Get(), kSearchByName, u"");
    EXPECT_EQ(all->result, E_FAIL);
    // All three basics exist although the search failed. Only the P2SP task is reported as found:
    // its rows came before the failing statement, the BitTorrent task was waiting for its files,
    // and the eD2k rows were not reached.
    ASSERT_EQ(target->basics.size(), 3u);
    const std::vector<CTaskBasic*> basics = BasicsInTypeOrder(*target);
    EXPECT_EQ(all->found, std::vector<CTaskBasic*>{basics[0]});
    EXPECT_EQ(basics[1]->GetTaskObject(), nullptr);
    EXPECT_EQ(basics[2]->GetTaskObject(), nullptr);
    target->UnloadAll();
}

// The same for a load of the start-up list's basics: the BitTorrent task stays
// unloaded (level 0), so that a later load makes it with its files; it and
// the eD2k task, whose statement never ran, hear the failure.
TEST_F(FamilyReloadTest, ALoadWhoseFileRowsFailLeavesNoBitTorrentTaskWithoutFiles) {
    Kernel kernel(m_path, m_dir.File(u"bt"));
    auto target = os::ComObject<CReloadTarget>::Create(&kernel.manager, &kernel.bt);
    ASSERT_NO_FATAL_FAILURE(LoadList(kernel, target.Get()));
    // Dropped after the list has loaded, so the basics are there and only the load of the task
    // objects can fail.
    sqlite3* other = testing::OpenRaw(m_path);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(testing::Exec(other, "DROP TABLE BtFile"));
    sqlite3_close(other);
    target->log.clear();
    Load(kernel, target.Get(), 0);
    // Uses the cast of OnTaskLoadFailed. The completion line is written without it, so the code
    // appears in the expected list in the form each report gives it.
    const std::string failed = std::to_string(static_cast<uint32_t>(E_FAIL));
    EXPECT_EQ(target->log, (std::vector<std::string>{"register 1", "loaded 1", "failed 2 " + failed,
                                                     "failed 3 " + failed,
                                                     "completed " + std::to_string(E_FAIL)}));
    const std::vector<CTaskBasic*> basics = BasicsInTypeOrder(*target);
    EXPECT_EQ(basics[1]->GetTaskObject(), nullptr);
    EXPECT_EQ(basics[1]->GetLoadLevel(), 0u);
    target->UnloadAll();
}

// The plain case: BeforeCommit does nothing, so the tasks are stored outside the recycle bin.
TEST_F(FamilyReloadTest, EveryStoredFieldOfEachFamilyReloadsThroughBothLevels) {
    ExpectEveryFieldReloads();
}

// Each family's task moved to the recycle bin before its commit, one of them
// background before and one after the move: the bin, the removal stamp and the
// background flag all come back.
class FamilyReloadRecycledTest : public FamilyReloadTest {
protected:
    void BeforeCommit(const std::vector<CTaskBasic*>& basics) override {
        // This task is never made a background task, so the flag must come back clear for type 1
        // and set for types 2 and 3.
        EXPECT_EQ(basics[0]->RemoveToRecycle(), S_OK);
        EXPECT_EQ(basics[1]->SetBackground(true), S_OK);
        EXPECT_EQ(basics[1]->RemoveToRecycle(), S_OK);
        EXPECT_EQ(basics[2]->RemoveToRecycle(), S_OK);
        EXPECT_EQ(basics[2]->SetBackground(true), S_OK);
    }
};

TEST_F(FamilyReloadRecycledTest, RecycleAndBackgroundSetBeforeTheCommitSurviveARestart) {
    // First makes sure that the created tasks really had the bin, the flag and a stamp. Otherwise
    // the reload would only compare one set of defaults with another.
    EXPECT_EQ(m_created.inRecycle, (std::map<uint32_t, bool>{{1, true}, {2, true}, {3, true}}));
    for (const auto& [type, flags] : m_created.basicFlags)
        EXPECT_EQ((flags & CTaskBasic::kBackground) != 0, type != 1) << type;
    for (const auto& [type, stamp] : m_created.removal) EXPECT_NE(stamp, 0u) << type;
    ExpectEveryFieldReloads();
}

TEST_F(FamilyReloadTest, BitTorrentFileRowsOutOfIndexOrderLoadEachFileInItsPlace) {
    // The row of file 0 rewritten: it now comes after the others.
    Change("UPDATE BtFile SET BtFileId=(SELECT MAX(BtFileId)+1 FROM BtFile) WHERE FileIndex=0");
    // Shows that the rewrite took effect. If the rows had the ids 1, 2 and 3, file 0 now has id 4
    // and comes last; without this check an update that changed nothing would let the test pass
    // with the rows still in index order.
    sqlite3* db = testing::OpenRaw(m_path, SQLITE_OPEN_READONLY);
    EXPECT_EQ(testing::QueryRows(db, "SELECT FileIndex FROM BtFile WHERE BtTaskId=" + IdText(2)),
              "1;2;0");
    sqlite3_close(db);
    ExpectEveryFieldReloads();
}

TEST_F(FamilyReloadTest, AnEd2kConfigurationPathSetOnAStoredTaskSurvivesARestart) {
    {
        // In a block of its own, so that the kernel is closed before ExpectEveryFieldReloads opens
        // the file again.
        Kernel kernel(m_path, m_dir.File(u"bt"));
        auto target = os::ComObject<CReloadTarget>::Create(&kernel.manager, &kernel.bt);
        ASSERT_NO_FATAL_FAILURE(LoadList(kernel, target.Get()));
        Load(kernel, target.Get(), 1);
        auto* emule =
            static_cast<CEmuleTask*>(target->basics[m_created.ids.at(3)]->GetTaskObject());
        ASSERT_NE(emule, nullptr);
        os::BSTR path = os::SysAllocString(u"/moved/cfg");
        EXPECT_EQ(emule->SetConfigurationFilePath(path), S_OK);
        os::SysFreeString(path);
        // The expected path is read back from the record because the setter adds the closing
        // slash: "/moved/cfg" is kept as "/moved/cfg/".
        m_created.emule.configurationFilePath = emule->Record().configurationFilePath;
        EXPECT_EQ(m_created.emule.configurationFilePath, u"/moved/cfg/");
        // Lets the setter's write reach the row, which is all that the kernels opened later can
        // see.
        kernel.Settle();
        target->UnloadAll();
    }
    ExpectEveryFieldReloads();
}

TEST_F(FamilyReloadTest, AListedTaskWithoutItsFamilyRowIsReportedFailed) {
    // P2SP without its P2spTask row, BitTorrent without its BtTask row, and the
    // eD2k task typed P2SP, which its family row does not match.
    Change("DELETE FROM P2spTask WHERE TaskId=" + IdText(1) + ";DELETE FROM BtTask WHERE TaskId=" +
           IdText(2) + ";UPDATE TaskBase SET Type=1 WHERE TaskId=" + IdText(3));
    const std::string noObject = std::to_string(static_cast<uint32_t>(kTaskObjectNotLoaded));
    // A load of the task objects alone and a load of both levels must report the missing rows in
    // the same way.
    for (const int32_t level : {0, 1}) {
        SCOPED_TRACE(level);
        Kernel kernel(m_path, m_dir.File(u"bt"));
        auto target = os::ComObject<CReloadTarget>::Create(&kernel.manager, &kernel.bt);
        ASSERT_NO_FATAL_FAILURE(LoadList(kernel, target.Get()));
        target->log.clear();
        Load(kernel, target.Get(), level);
        // Reports carry the type of the basic, so the eD2k task now typed 1 gives the second
        // "failed 1". The command itself completes with 0: a task without its family row is a
        // failure of that task and not of the load.
        EXPECT_EQ(target->log,
                  (std::vector<std::string>{"failed 1 " + noObject, "failed 1 " + noObject,
                                            "failed 2 " + noObject, "completed 0"}));
        for (auto& [id, basic] : target->basics) EXPECT_EQ(basic->GetLoadLevel(), 0u);
    }
}

// Stores values (by task type) in column of TaskBase, then loads the tasks
// both ways: each is Failed as an unsafe name, kept as stored, and gets no
// engine task; the rows stay as they were.
void FamilyReloadTest::ExpectLoadedAsUnsafe(const char* column,
                                            const std::map<uint32_t, std::u16string>& values) {
    // The value is placed between single quotes in the statement, so it must not contain one
    // itself.
    for (const auto& [type, value] : values)
        Change(std::string("UPDATE TaskBase SET ") + column + "='" + os::ToUtf8(value) +
               "' WHERE TaskId=" + IdText(type));
    // Taken after the change and before the first load, so any later difference comes from loading
    // or starting the tasks.
    const std::string stored = StoredRows();
    for (const bool inOneLoad : {false, true}) {
        SCOPED_TRACE(inOneLoad ? "both levels in one load" : "level by level");
        Kernel kernel(m_path, m_dir.File(u"bt"));
        auto target = os::ComObject<CReloadTarget>::Create(&kernel.manager, &kernel.bt);
        ASSERT_NO_FATAL_FAILURE(LoadList(kernel, target.Get()));
        if (!inOneLoad) Load(kernel, target.Get(), 0);
        Load(kernel, target.Get(), 1);
        // A task that turns to Failed might queue a write; waiting here gives such a write time to
        // reach the rows before they are compared.
        kernel.Settle();
        for (const auto& [type, value] : values) {
            SCOPED_TRACE(type);
            CTaskBasic* basic = target->basics[m_created.ids.at(type)].Get();
            CTaskT* task = basic->GetTaskObject();
            ASSERT_NE(task, nullptr);
            ASSERT_NE(task->GetExtraCore(), nullptr);
            EXPECT_EQ(basic->GetStatusValue(), TS_Failed);
            EXPECT_EQ(task->GetExtraCore()->GetExtraRecord()->failureErrorCode, kFailureUnsafeName);
            // Loaded as stored, not renamed.
            const CTaskRecord* record = task->GetTaskRecord();
            // Any column but "Name" is compared with the save path, so this helper serves these
            // two columns only.
            EXPECT_EQ(std::string(column) == "Name" ? record->name : record->savePath, value);
        }
        // A start makes no engine task there (the tasks were stored forbidden,
        // which would refuse the start before the place is looked at).
        for (const auto& [type, value] : values) {
            SCOPED_TRACE(type);
            CTaskT* task = target->basics[m_created.ids.at(type)]->GetTaskObject();
            // Cleared in the record itself and not through SetForbidden, so the change stays in
            // memory and the rows can still be compared with the stored text.
            task->GetExtraCore()->GetExtraRecord()->flagWord &= ~kExtraRecordForbidden;
            EXPECT_EQ(task->StartTask(nullptr), E_INVALIDARG);
            EXPECT_EQ(task->GetEngineTask(), NoEngineTask);
        }
        // The kernel could have dropped its handle while the engine still held a task; the
        // engine's own count rules that out.
        EXPECT_EQ(m_control.te_ctl_task_count(), 0u);
        kernel.Settle();
        // Compared in both passes, so neither way of loading may write the failure or a changed
        // name back.
        EXPECT_EQ(StoredRows(), stored);
        target->UnloadAll();
    }
}

TEST_F(FamilyReloadTest, StoredNamesThatLeaveTheSaveFolderLoadAsFailedTasksWithoutAnEngineTask) {
    // Three forms of the step: in front of the name, as the whole name, and after a folder. In the
    // last, "sub/../../e.avi" enters sub, returns and ends one folder above the save folder.
    ExpectLoadedAsUnsafe("Name",
                         {{1, u"../../../../outside/p.bin"}, {2, u".."}, {3, u"sub/../../e.avi"}});
}

TEST_F(FamilyReloadTest, StoredSavePathsWithAParentStepLoadAsFailedTasksWithoutAnEngineTask) {
    // The third path, "sub/../" under the folder, leads back to the folder itself and must fail
    // all the same: the parent step decides, not the place where the path ends.
    ExpectLoadedAsUnsafe("SavePath", {{1, m_folder + u"../outside/"},
                                      {2, m_folder + u"sub/../../"},
                                      {3, m_folder + u"sub/../"}});
}

// Flips one bit inside each sealed value of the column (a text's base64 digit),
// past the marker, so the value no longer opens under its own key.
void DamageSealedValues(sqlite3* db, const std::string& table, const std::string& column) {
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 ("SELECT rowid, " + column + ", typeof(" + column + ") FROM " +
                                  table + " WHERE length(" + column + ") > 16")
                                     .c_str(),
                                 -1, &read, nullptr),
              SQLITE_OK);
    std::vector<std::pair<int64_t, std::string>> damaged;
    // Holds the type of the last row read and is used again for the writes, so the sealed values
    // of one column must all have the same type.
    bool text = false;
    while (sqlite3_step(read) == SQLITE_ROW) {
        text = std::string(reinterpret_cast<const char*>(sqlite3_column_text(read, 2))) == "text";
        // Text is fetched as UTF-16, so the byte counts and offsets that follow are in two-byte
        // units. The pointer is asked for before the length, and the bytes are copied at once
        // because the next step ends their life.
        const auto* bytes = static_cast<const char*>(text ? sqlite3_column_text16(read, 1)
                                                          : sqlite3_column_blob(read, 1));
        std::string value(bytes,
                          text ? sqlite3_column_bytes16(read, 1) : sqlite3_column_bytes(read, 1));
        // In UTF-16 the character at index 10 starts at byte 20, hence 2 * 10. A blob is hit in
        // its middle: for 60 bytes that is byte 30.
        char& target = value[text ? 2 * 10 : value.size() / 2];
        // A text digit is replaced by another valid base64 digit, so the text still decodes, only
        // to other bytes. In a blob the lowest bit is flipped.
        target = text ? (target == 'A' ? 'B' : 'A') : char(target ^ 1);
        damaged.emplace_back(sqlite3_column_int64(read, 0), std::move(value));
    }
    // The rows are collected first and written after the query has ended, so the updates do not
    // disturb a SELECT still running over the same table.
    sqlite3_finalize(read);
    // With nothing sealed in the column, the tests built on this would check undamaged values.
    ASSERT_FALSE(damaged.empty()) << table << "." << column;
    for (const auto& [row, value] : damaged) {
        sqlite3_stmt* write = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(
                      db, ("UPDATE " + table + " SET " + column + "=?1 WHERE rowid=?2").c_str(), -1,
                      &write, nullptr),
                  SQLITE_OK);
        // Bound as the type it was read as. A value of another type is a different case, which
        // RetypeSealedValues makes.
        if (text)
            sqlite3_bind_text16(write, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_blob(write, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(write, 2, row);
        EXPECT_EQ(sqlite3_step(write), SQLITE_DONE);
        sqlite3_finalize(write);
    }
}

// Stores each sealed value of the column as the other SQLite type (a blob as
// TEXT, a text as BLOB), which no seal writes.
void RetypeSealedValues(sqlite3* db, const std::string& table, const std::string& column) {
    const std::string sealed = " FROM " + table + " WHERE length(" + column + ") > 16";
    // Stops when the column has no value to retype, as the update would then succeed without
    // changing anything.
    ASSERT_GT(testing::QueryInt(db, "SELECT COUNT(*)" + sealed), 0) << table << "." << column;
    // A CAST between TEXT and BLOB keeps the bytes and changes only the type SQLite records. The
    // type is looked at row by row, so a column with both kinds is handled too.
    ASSERT_TRUE(testing::Exec(db, "UPDATE " + table + " SET " + column + "=CASE typeof(" + column +
                                      ") WHEN 'blob' THEN CAST(" + column + " AS TEXT) ELSE CAST(" +
                                      column + " AS BLOB) END WHERE length(" + column + ") > 16"));
}

// A sealed value that no longer opens, or that is stored as another type than
// its seal writes, is reported and kept as stored: its getter and setter answer
// the failure, no setter writes the column from what the extra holds, and the
// task loads with everything else.
class SealedValueReloadTest : public FamilyReloadTest {
protected:
    void ExpectKeptAsStored(void (*spoil)(sqlite3*, const std::string&, const std::string&));
};

TEST_F(SealedValueReloadTest, ADamagedValueIsReportedAndKeptAsStored) {
    ExpectKeptAsStored(&DamageSealedValues);
}

TEST_F(SealedValueReloadTest, AValueOfTheWrongTypeIsReportedAndKeptAsStored) {
    ExpectKeptAsStored(&RetypeSealedValues);
}

void SealedValueReloadTest::ExpectKeptAsStored(void (*spoil)(sqlite3*, const std::string&,
                                                             const std::string&)) {
    // The type stands in front of the hex digits because hex gives the same digits for a text and
    // a blob of equal bytes; without it a changed type would go unseen.
    const std::string stored =
        "SELECT typeof(Proxy)||hex(Proxy) FROM TaskBase UNION ALL SELECT "
        "typeof(Cookie)||hex(Cookie)||'/'||typeof(HttpRequestHeader)||hex(HttpRequestHeader) "
        "FROM P2spTask";
    std::string damaged;
    {
        sqlite3* db = testing::OpenRaw(m_path);
        spoil(db, "TaskBase", "Proxy");
        spoil(db, "P2spTask", "Cookie");
        spoil(db, "P2spTask", "HttpRequestHeader");
        // The expected state is the spoiled one, read before any kernel has opened the file.
        damaged = testing::QueryRows(db, stored);
        sqlite3_close(db);
    }
    std::vector<std::string> reports;
    // The lambda writes to a local list, so the earlier sink is put back before this function
    // ends. Only lines with the phrase are kept, cut to start at "column ", which leaves out
    // whatever stands before it.
    os::DebugSink previous = os::SetDebugSink([&](std::u16string_view line) {
        if (line.find(u"did not open") != std::u16string_view::npos)
            reports.push_back(os::ToUtf8(line.substr(line.find(u"column "))));
    });
    {
        Kernel kernel(m_path, m_dir.File(u"bt"));
        auto target = os::ComObject<CReloadTarget>::Create(&kernel.manager, &kernel.bt);
        ASSERT_NO_FATAL_FAILURE(LoadList(kernel, target.Get()));
        target->log.clear();
        Load(kernel, target.Get(), 1);
        // The load succeeds as a whole: a value that does not open costs that value and not the
        // task.
        EXPECT_EQ(target->log,
                  (std::vector<std::string>{"register 1", "loaded 1", "register 2", "loaded 2",
                                            "register 3", "loaded 3", "completed 0"}));
        // A well-formed proxy, made before the loop, so that a refusal by SetProxy is due to the
        // stored value and not to the argument.
        CProxyRecord record{kProxyTypeHttp, u"other.example", 8080, u"u", u"p"};
        os::ComPtr<CProxyInfo> proxy;
        ASSERT_EQ(CProxyInfo::CreateFromProxyRecord(&record, proxy.Put()), S_OK);
        for (uint32_t type : {1u, 2u, 3u}) {
            SCOPED_TRACE(type);
            CTaskT* task = target->basics[m_created.ids.at(type)]->GetTaskObject();
            ASSERT_TRUE(task);
            auto* extra = static_cast<CTaskExtra*>(task->GetExtraCore());
            os::ComPtr<IProxyInfo> got;
            // The getter must answer the failure and leave the out pointer empty, so that a caller
            // cannot take the unopened value for a task without a proxy.
            EXPECT_EQ(extra->GetProxy(0x1, got.Put()), kSecretUnavailable);
            EXPECT_FALSE(got);
            EXPECT_EQ(extra->SetProxy(0x2, proxy.Get()), kSecretUnavailable);
        }
        CP2spTaskExtra* p2sp =
            static_cast<CP2spTask*>(target->basics[m_created.ids.at(1)]->GetTaskObject())
                ->GetP2spExtra();
        // Starts as null and is checked after both getters: neither may hand out a string, and so
        // there is none to free.
        os::BSTR text = nullptr;
        EXPECT_EQ(p2sp->GetCookie(&text), kSecretUnavailable);
        EXPECT_EQ(p2sp->GetOriginRequestHeader(&text), kSecretUnavailable);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(p2sp->SetCookie(u"SID=new"), kSecretUnavailable);
        EXPECT_EQ(p2sp->SetOriginRequestHeader(u"X-New: 1"), kSecretUnavailable);
        // Gives a write queued by a refused setter time to land, so that the comparison at the end
        // could see it.
        kernel.Settle();
        target->UnloadAll();
    }
    // Restored only after the block above, so that reports made while the kernel closes are still
    // collected.
    os::SetDebugSink(std::move(previous));
    // Sorted, since the order in which the columns are reported is not part of the check.
    std::sort(reports.begin(), reports.end());
    // Five reports: Proxy is sealed for each of the three tasks, Cookie and HttpRequestHeader in
    // the one P2SP row. Each appears once, so the refused getters and setters add no further
    // report of this kind.
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "column Cookie did not open; it is kept as stored",
                           "column HttpRequestHeader did not open; it is kept as stored",
                           "column Proxy did not open; it is kept as stored",
                           "column Proxy did not open; it is kept as stored",
                           "column Proxy did not open; it is kept as stored"}));
    sqlite3* db = testing::OpenRaw(m_path);
    // The same query as before the load must give the same text, so neither the load, the refused
    // setters nor the closing of the kernel wrote these columns.
    EXPECT_EQ(testing::QueryRows(db, stored), damaged);
    sqlite3_close(db);
}

}  // namespace
}  // namespace ZkTorvane
