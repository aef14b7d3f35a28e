// A client of the module as a host is one: it loads libtorvane.so from the bin
// folder, makes the kernel through the exported class factory and pumps its own
// message loop, which serves the kernel's window because both share the one
// platform library. The engine under the kernel is ours, read through its test
// control. Each test runs in a process of its own (one engine process thread
// per process).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/KernelAsyncRequests.h"
#include "foundation/KernelResults.h"
#include "foundation/links/ProxyInfoInterfaces.h"
#include "kernel/BatchCallbackTrackerInterfaces.h"
#include "kernel/ProxyVerifierInterfaces.h"
#include "kernel/TorvaneInterfaces.h"
#include "kernel/batch/BatchFileAsyncOperatorInterfaces.h"
#include "kernel/events/KernelTestSupport.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/Module.h"
#include "platform/com/Dispatch.h"
#include "platform/file/DeleteBelow.h"
#include "platform/file/File.h"
#include "platform/file/RegularFile.h"
#include "platform/file/SymbolicLink.h"
#include "platform/text/Bstr.h"
#include "platform/text/Text.h"
#include "storage/StorageBootCommand.h"
#include "storage/StorageTransaction.h"
#include "task/file/FileExistenceCheckerInterfaces.h"
#include "transfer_engine_control.h"

namespace ZkTorvane {
namespace {

using testing::CCaller;
using testing::CEventLog;

// Returns the folder of the running test program with its trailing slash, so a file name can be
// appended directly. For "/opt/bin/test" the last slash is at index 8, the path is cut to 9
// characters and "/opt/bin/" is left. Were there no slash at all, npos + 1 would wrap to 0 and the
// result would be empty.
std::u16string BinFolder() {
    std::u16string path = os::GetExecutablePath();
    path.resize(path.find_last_of(u'/') + 1);
    return path;
}

// The usual course of a test is MakeKernel(), then Start(), then pumping until a line shows up in
// the log, then Uninitialize(). The kernel is a member and not a local, so that TearDown() can
// drop it at a chosen moment and count afterwards what it left in the engine.
class KernelModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_module = os::LoadLibrary(BinFolder() + u"libtorvane.so");
        ASSERT_NE(m_module, nullptr) << os::LastLoadErrorText();
        m_getClassObject = reinterpret_cast<os::DllGetClassObjectFn>(
            os::GetProcAddress(m_module, "DllGetClassObject"));
        ASSERT_NE(m_getClassObject, nullptr);
        // The same library the kernel loads, so the same engine.
        m_engine = os::LoadLibrary(BinFolder() + u"libtransfer_engine.so");
        ASSERT_NE(m_engine, nullptr);
        // The control header gives the function types and the loaded library gives the addresses,
        // so a changed signature in the header is followed here by decltype without further edits.
        m_reset = Resolve<decltype(&te_ctl_reset)>("te_ctl_reset");
        m_callCount = Resolve<decltype(&te_ctl_call_count)>("te_ctl_call_count");
        m_logSize = Resolve<decltype(&te_ctl_log_size)>("te_ctl_log_size");
        m_clearLog = Resolve<decltype(&te_ctl_clear_log)>("te_ctl_clear_log");
        m_crash = Resolve<decltype(&te_ctl_crash)>("te_ctl_crash");
        m_liveTotal = Resolve<decltype(&te_ctl_live_total)>("te_ctl_live_total");
        m_setAnswerBytes = Resolve<decltype(&te_ctl_set_answer_bytes)>("te_ctl_set_answer_bytes");
        ASSERT_EQ(m_reset(), 1);
        auto folder = os::CreateTemporaryDirectory(u"zk_module_client_");
        ASSERT_TRUE(folder);
        // The slash is part of m_folder from here on: tests append bare file names to it, and
        // TearDown() has to take it off again.
        m_folder = *folder + u"/";
        m_events = os::ComObject<CEventLog>::Create();
        m_caller = os::ComObject<CCaller>::Create();
        // Listener and caller write to one log, so a test can compare the order of events and
        // completions. The caller holds a plain pointer into m_events and must not be used after
        // that object is gone.
        m_caller->log = &m_events->log;
    }
    // The kernel goes first, because the live count may be judged only after its last reference
    // has been dropped. Interface pointers a test body held in locals are already released by now,
    // since the body has returned.
    void TearDown() override {
        m_kernel = nullptr;
        EXPECT_EQ(m_liveTotal(), 0u) << "the kernel left an engine-owned object";
        // Joins the engine's crash thread of a test that crashed it.
        (void)m_reset();
        // The removal takes the parent folder and the name separately. "/tmp/zk_module_client_ab/"
        // loses its slash and is split into "/tmp" and "zk_module_client_ab"; the predicate
        // accepts whatever name it is asked about.
        const std::u16string folder = m_folder.substr(0, m_folder.size() - 1);
        const size_t slash = folder.find_last_of(u'/');
        (void)os::RemoveTreeBelow(folder.substr(0, slash), folder.substr(slash + 1), true,
                                  [](std::u16string_view) { return true; });
    }
    template <class Function>
    Function Resolve(const char* name) {
        // A missing name is reported with EXPECT and not ASSERT, because ASSERT needs a function
        // that returns void. The caller then gets null, with the failure already recorded under
        // that name.
        auto function = reinterpret_cast<Function>(os::GetProcAddress(m_engine, name));
        EXPECT_NE(function, nullptr) << name;
        return function;
    }
    // The kernel through the module's factory, with the log attached.
    void MakeKernel() {
        os::ComPtr<os::IClassFactory> factory;
        // The factory is a local and is released on return, so a kernel made here lives on without
        // it. An ASSERT that fails in this helper leaves the helper but not the test that called
        // it.
        ASSERT_EQ(m_getClassObject(&kTorvaneClassId, &os::IClassFactory::kIid, factory.PutVoid()),
                  S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, ITorvane::kIid, m_kernel.PutVoid()), S_OK);
        // The listener is attached before either half of the start-up, so that nothing the
        // start-up tells is lost. A test that expects InitializeInitially() to fail can't use this
        // helper, since the next line demands S_OK.
        ASSERT_EQ(m_kernel->AttachEvent(static_cast<ITorvaneEvents*>(m_events.Get())), S_OK);
        ASSERT_EQ(m_kernel->InitializeInitially(m_folder.c_str()), S_OK);
    }
    // The second half of the start-up. S_OK means no more than that the request was taken; its
    // outcome arrives while the loop is pumped, as a log line such as "Complete 0 #42" for result
    // 0 and cookie 42.
    HRESULT Start(uint32_t flags, uint32_t cookie) {
        return m_kernel->InitializeAsync(
            flags, static_cast<IKernelInitializeCallback*>(m_caller.Get()), cookie);
    }
    // The engine's global status record from now on: these bytes as they stand.
    void ScriptGlobalRecord(const te_global_info& record, uint32_t size) {
        m_setAnswerBytes("query_global_info_set", &record, size);
    }
    // Pumps until the kernel's timer has polled the engine once more.
    bool PumpUntilPolled() {
        // The count is read on entry, so a poll that happened earlier does not satisfy the wait:
        // with 4 polls so far it ends at the fifth. This lets a test script an answer first and
        // then wait for a poll made after it.
        const uint32_t polls = m_callCount("query_global_info_set");
        return os::PumpMessages([&] { return m_callCount("query_global_info_set") > polls; },
                                10000);
    }
    bool PumpUntilLogged(const std::string& line) {
        // The search covers the whole log, so a line written before this call counts too. To wait
        // for a second occurrence of the same line, clear the log first.
        const auto& log = m_events->log;
        return os::PumpMessages(
            [&] { return std::find(log.begin(), log.end(), line) != log.end(); }, 10000);
    }

    os::HMODULE m_module = nullptr;
    os::HMODULE m_engine = nullptr;
    os::DllGetClassObjectFn m_getClassObject = nullptr;
    decltype(&te_ctl_reset) m_reset = nullptr;
    decltype(&te_ctl_call_count) m_callCount = nullptr;
    decltype(&te_ctl_log_size) m_logSize = nullptr;
    decltype(&te_ctl_clear_log) m_clearLog = nullptr;
    decltype(&te_ctl_crash) m_crash = nullptr;
    decltype(&te_ctl_live_total) m_liveTotal = nullptr;
    decltype(&te_ctl_set_answer_bytes) m_setAnswerBytes = nullptr;
    std::u16string m_folder;
    // Declared before m_caller and therefore destroyed after it, which keeps the log alive for as
    // long as the caller may point into it.
    os::ComPtr<CEventLog> m_events;
    os::ComPtr<CCaller> m_caller;
    os::ComPtr<ITorvane> m_kernel;
};

TEST_F(KernelModuleTest, TheFactoryMakesAKernelWithTwelveFacesOnOneIdentity) {
    const os::DllGetClassObjectFn query = m_getClassObject;
    os::ComPtr<os::IClassFactory> factory;
    // A class id the module doesn't know must be turned down by the entry point itself, before
    // there is a factory to ask.
    const os::CLSID other = os::MakeGuid("00000000-1111-2222-3333-444444444444");
    EXPECT_EQ(query(&other, &os::IClassFactory::kIid, factory.PutVoid()),
              os::CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(query(&kTorvaneClassId, &os::IClassFactory::kIid, factory.PutVoid()), S_OK);
    os::ComPtr<os::IUnknown> kernel;
    // A non-null first argument asks for aggregation, and any COM object will do as the outer one.
    // IUnknown is requested because COM allows no other interface when aggregating, so the refusal
    // can't be blamed on the interface id.
    EXPECT_EQ(factory->CreateInstance(static_cast<ITorvaneEvents*>(m_events.Get()),
                                      os::IUnknown::kIid, kernel.PutVoid()),
              os::CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(nullptr, os::IUnknown::kIid, kernel.PutVoid()), S_OK);

    const os::IID faces[] = {ITorvane::kIid,  ITorvane2::kIid,  ITorvane3::kIid,  ITorvane4::kIid,
                             ITorvane5::kIid, ITorvane6::kIid,  ITorvane7::kIid,  ITorvane8::kIid,
                             ITorvane9::kIid, ITorvane10::kIid, ITorvane11::kIid, ITorvane12::kIid};
    // COM tells objects apart by their IUnknown pointer. Were one of these interfaces served by a
    // separate helper object, the query would still succeed but the identity check would fail.
    for (const os::IID& iid : faces) {
        SCOPED_TRACE(os::GuidToString(iid));
        os::ComPtr<os::IUnknown> face;
        ASSERT_EQ(kernel->QueryInterface(iid, face.PutVoid()), S_OK);
        EXPECT_TRUE(os::IsSameObject(face.Get(), kernel.Get()));
    }
    os::ComPtr<os::IUnknown> none;
    // The client implements this interface and the kernel calls it, so the kernel must not claim
    // to have it.
    EXPECT_EQ(kernel->QueryInterface(IKernelInitializeCallback::kIid, none.PutVoid()),
              E_NOINTERFACE);

    auto canUnload =
        reinterpret_cast<HRESULT (*)()>(os::GetProcAddress(m_module, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE) << "a kernel lives";
    // Both pointers have to go before the module may answer S_OK, since a living factory holds it
    // just as a kernel does.
    kernel = nullptr;
    factory = nullptr;
    EXPECT_EQ(canUnload(), S_OK);
    for (const char* name : {"DllRegisterServer", "DllUnregisterServer"}) {
        auto entry = reinterpret_cast<HRESULT (*)()>(os::GetProcAddress(m_module, name));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry(), S_OK);
    }
}

TEST_F(KernelModuleTest, TheModuleStaysWhileAFactoryAKernelOrALockLives) {
    auto canUnload =
        reinterpret_cast<HRESULT (*)()>(os::GetProcAddress(m_module, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    // The pointer comes back through a parameter because ASSERT needs a lambda that returns void.
    const auto getFactory = [&](os::ComPtr<os::IClassFactory>* pFactory) {
        ASSERT_EQ(m_getClassObject(&kTorvaneClassId, &os::IClassFactory::kIid, pFactory->PutVoid()),
                  S_OK);
    };
    os::ComPtr<os::IClassFactory> factory;
    getFactory(&factory);
    EXPECT_EQ(canUnload(), S_FALSE) << "a factory lives";
    os::ComPtr<os::IUnknown> first;
    os::ComPtr<os::IUnknown> second;
    ASSERT_EQ(factory->CreateInstance(nullptr, os::IUnknown::kIid, first.PutVoid()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, os::IUnknown::kIid, second.PutVoid()), S_OK);
    factory = nullptr;
    // The newer kernel is released and the older one kept. A module that merely remembered its
    // latest object would now say it can unload; one that counts its objects does not.
    second = nullptr;
    EXPECT_EQ(canUnload(), S_FALSE) << "the older kernel lives";

    getFactory(&factory);
    // The lock is taken through a factory that is dropped right after it, followed by the
    // remaining kernel. From then on nothing but the lock keeps the module, so S_FALSE proves that
    // the lock outlives the factory it was made through.
    EXPECT_EQ(factory->LockServer(true), S_OK);
    factory = nullptr;
    first = nullptr;
    EXPECT_EQ(canUnload(), S_FALSE) << "locked";
    // The unlock goes through a different factory object than the lock did, which works only if
    // the lock count belongs to the module. Asking for a factory is also allowed while the module
    // is held by nothing but a lock.
    getFactory(&factory);
    EXPECT_EQ(factory->LockServer(false), S_OK);
    factory = nullptr;
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(KernelModuleTest, StartsOnOurEngineInTheClientsLoopAndStopsClean) {
    MakeKernel();
    ASSERT_EQ(Start(0, 42), S_OK);
    // No message has been pumped yet, so the start-up can't have been reported as finished. A null
    // out pointer is accepted when just the state is wanted.
    EXPECT_EQ(m_kernel->GetInitializationInfo(nullptr), E_PENDING);
    // A second start during the first is answered E_PENDING, yet its callback is kept: cookie 43
    // is completed as well, after the "Initialized" event. That line is the last of the three,
    // which is why the wait below is for it.
    EXPECT_EQ(Start(0, 43), E_PENDING);
    ASSERT_TRUE(PumpUntilLogged("Complete 0 #43"));
    EXPECT_EQ(m_events->log,
              (std::vector<std::string>{"Complete 0 #42", "Initialized", "Complete 0 #43"}));
    // 99 is a value the kernel would not give here, so reading 0 afterwards shows that the flags
    // were really written.
    uint32_t flags = 99;
    EXPECT_EQ(m_kernel->GetInitializationInfo(&flags), S_OK);
    EXPECT_EQ(flags, 0u);
    // Two starts were asked for but the engine was brought up once: the second caller joined the
    // running start-up.
    EXPECT_EQ(m_callCount("init_u"), 1u);
    EXPECT_EQ(m_callCount("start_process_thread"), 1u);

    // The fixture's own pointer is 1 and the kernel's lists hold the other 14, which makes 15.
    // Uninitialize() drops seven of them, so 8 are left; the rest go when the kernel itself is
    // released. A change in the number of listener lists changes these figures.
    EXPECT_EQ(m_events->references, 1u + 14u);
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    EXPECT_EQ(m_events->references, 1u + 7u) << "seven lists keep their listeners";
    EXPECT_EQ(m_crash(1), 0) << "the engine forgot the kernel's call-back";
    EXPECT_EQ(m_liveTotal(), 0u);
}

TEST_F(KernelModuleTest, WithoutTheEngineNoEngineFunctionIsCalled) {
    MakeKernel();
    // The log is emptied after the first half of the start-up, so the zero at the end speaks for
    // the second half and the shut-down, whatever the set-up had logged before.
    m_clearLog();
    ASSERT_EQ(Start(kStartWithoutEngine, 1), S_OK);
    ASSERT_TRUE(PumpUntilLogged("Initialized"));
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    EXPECT_EQ(m_logSize(), 0u);
}

TEST_F(KernelModuleTest, TheProcessThreadWaitsForStartDownloadProcess) {
    MakeKernel();
    ASSERT_EQ(Start(kStartWithoutProcessThread, 1), S_OK);
    ASSERT_TRUE(PumpUntilLogged("Initialized"));
    EXPECT_EQ(m_callCount("start_process_thread"), 0u);
    // Three timer periods: the engine's status is not polled before it runs.
    (void)os::PumpMessages([] { return false; }, 1500);
    // The predicate above is constantly false, so that pump runs for its full time and its result
    // is of no interest. A zero after it means the timer had its chances and made no query.
    EXPECT_EQ(m_callCount("query_global_info_set"), 0u);
    EXPECT_EQ(m_kernel->StartDownloadProcess(), S_OK);
    EXPECT_EQ(m_callCount("start_process_thread"), 1u);
    // Starting the thread twice is harmless: the second call reports S_FALSE, and the polling that
    // was held back now begins.
    EXPECT_EQ(m_kernel->StartDownloadProcess(), S_FALSE);
    EXPECT_TRUE(PumpUntilPolled());
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
}

// Every field at a value the kernel takes, the engine's third counter behind its
// upload counter, the engine tick now.
te_global_info ScriptedRecord() {
    // Value-initialization zeroes the fields that aren't set below, so the record holds no stray
    // bytes when it is handed to the engine control as raw memory.
    te_global_info r{};
    r.header.length = sizeof r;
    r.header.tick = os::TickCount();
    r.header.mask = 7;
    r.nat = 1;
    r.network_quality = 2;
    r.download_bytes = 1000;
    // Kept below the upload counter on purpose. Bandwidth kind 2 is expected to answer 0 for this
    // pair, while a plain unsigned 200 - 300 would wrap to a huge number.
    r.third_bytes = 200;
    r.upload_bytes = 300;
    r.speed_limit_status = 1;
    r.speed_limit_value = 64;
    return r;
}

TEST_F(KernelModuleTest, TheEnginesGlobalRecordReachesTheGetters) {
    MakeKernel();
    // The answer is scripted before the start, so the first poll after the engine runs can already
    // find it.
    ScriptGlobalRecord(ScriptedRecord(), sizeof(te_global_info));
    ASSERT_EQ(Start(0, 1), S_OK);
    // Waiting for this event and not for "Initialized" matters: the start-up may be over before a
    // poll has brought the record in, and the getters would then still show the old values.
    ASSERT_TRUE(PumpUntilLogged("NetworkQualityChanged"));
    int32_t quality = 0;
    ASSERT_EQ(m_kernel->GetNetworkQuality(&quality), S_OK);
    EXPECT_EQ(quality, 2);
    EXPECT_EQ(m_kernel->IsNated(), S_OK);
    os::ComPtr<ITorvane7> seven;
    ASSERT_EQ(m_kernel.As(&seven), S_OK);
    uint32_t status = 0, value = 0;
    ASSERT_EQ(seven->GetSpeedLimitStatusInfo(&status, &value), S_OK);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(value, 64u);

    os::ComPtr<ITorvane5> five;
    ASSERT_EQ(m_kernel.As(&five), S_OK);
    struct Case {
        uint32_t kind;
        HRESULT result;
        uint64_t total;
    } cases[] = {{0, S_OK, 1000}, {1, S_OK, 300}, {2, S_OK, 0}, {3, E_INVALIDARG, 77}};
    // The total starts at 77 in each round. Kinds 0 to 2 overwrite it, kind 2 with a real 0, while
    // the refused kind 3 must leave it as it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        uint32_t speed = 0;
        uint64_t total = 77;
        EXPECT_EQ(five->GetBandwidth(c.kind, &speed, &total), c.result);
        EXPECT_EQ(total, c.total) << "kind 2 with the third counter behind: 0, not wrapped";
    }
    // Group 7 is no group: refused by the speed getters, untouched by the flow ones.
    uint32_t speed = 77;
    uint64_t bytes = 77;
    // The same two variables pass through the calls below without being set again, so the two
    // checks at the end cover every one of them: a single write by either pair would show.
    EXPECT_EQ(m_kernel->GetGlobalDownloadSpeed(7, &speed), E_INVALIDARG);
    EXPECT_EQ(m_kernel->GetGlobalUploadSpeed(7, &speed), E_INVALIDARG);
    EXPECT_EQ(five->GetTaskTotalDownloadFlowRateInfo(7, &speed, &bytes), S_OK);
    EXPECT_EQ(five->GetTaskTotalUploadFlowRateInfo(7, &speed, &bytes), S_OK);
    EXPECT_EQ(speed, 77u);
    EXPECT_EQ(bytes, 77u);
}

TEST_F(KernelModuleTest, AShortGlobalRecordChangesNothingAndIsReleased) {
    MakeKernel();
    ASSERT_EQ(Start(0, 1), S_OK);
    ASSERT_TRUE(PumpUntilLogged("Initialized"));
    // The length in the header and the number of bytes handed over agree in each round, so the
    // record is consistent in itself and is turned down for being short.
    for (const uint32_t length : {0u, 7u, 71u}) {
        SCOPED_TRACE(length);
        // The other fields keep acceptable values, such as quality 2. A kernel that read them
        // despite the length would answer 2 below and log a change, where -1 and the unknown NAT
        // state are expected.
        te_global_info record = ScriptedRecord();
        record.header.length = length;
        ScriptGlobalRecord(record, length);
        // The start-up lines are removed so that an empty log after the poll means that the short
        // record raised no event.
        m_events->log.clear();
        ASSERT_TRUE(PumpUntilPolled());
        EXPECT_EQ(m_liveTotal(), 0u) << "released";
        EXPECT_EQ(m_events->log, std::vector<std::string>{});
        int32_t quality = 0;
        ASSERT_EQ(m_kernel->GetNetworkQuality(&quality), S_OK);
        EXPECT_EQ(quality, -1);
        EXPECT_EQ(m_kernel->IsNated(), kNatStateUnknown);
    }
}

TEST_F(KernelModuleTest, AKeyFileOthersMayReadIsRefused) {
    // 32 bytes are written the ordinary way, which leaves the file readable for other users. That
    // access, not the content, is what the kernel is expected to turn down.
    ASSERT_TRUE(os::WriteFile(m_folder + u"TaskDb.key", std::string(32, 'k')));
    os::ComPtr<os::IClassFactory> factory;
    ASSERT_EQ(m_getClassObject(&kTorvaneClassId, &os::IClassFactory::kIid, factory.PutVoid()),
              S_OK);
    // The kernel is made by hand here because MakeKernel() would treat the expected refusal as a
    // failure.
    ASSERT_EQ(factory->CreateInstance(nullptr, ITorvane::kIid, m_kernel.PutVoid()), S_OK);
    EXPECT_EQ(m_kernel->InitializeInitially(m_folder.c_str()), kTaskDatabaseNotOpened);
}

// What a folder holds: each entry's name with its bytes, or its kind for a
// link or a folder. The lock file, made empty when a refusal comes after the
// folder was claimed, is left out.
std::map<std::u16string, std::string> FolderContents(const std::u16string& folder) {
    std::map<std::u16string, std::string> contents;
    const auto entries = os::ListDirectory(folder);
    // A folder that can't be listed gives the same empty map as an empty one. The given path must
    // end in a slash, since entry names are appended to it as they are.
    if (!entries) return contents;
    for (const os::DirectoryEntry& entry : *entries) {
        if (entry.name == u"TaskDb.lock") continue;
        // Links are sorted out first, so a link to a folder or a file is recorded as a link and
        // its target isn't read through it.
        if (entry.isLink) {
            contents[entry.name] = "<link>";
        } else if (entry.isDirectory) {
            contents[entry.name] = "<folder>";
        } else {
            // At most 1 << 20 bytes, that is 1048576, are asked for. A file that can't be read is
            // entered as "?", so it still takes part in the comparison.
            contents[entry.name] = os::ReadRegularFile(folder + entry.name, 1 << 20).value_or("?");
        }
    }
    return contents;
}

// A folder the kernel refuses stays refused: the start-up's second half answers
// the same refusal instead of starting on the module's own folder, and neither
// half changes a file, follows a link or writes beside the module.
TEST_F(KernelModuleTest, ARefusedFolderStaysRefusedAndNothingIsWrittenElsewhere) {
    const std::u16string moduleFolder = BinFolder();
    // The module's folder has to be free of these names at the start, or their absence after each
    // case would prove nothing about the kernel.
    for (const char16_t* name : {u"TaskDb.dat", u"TaskDb.key", u"TaskDb.lock"})
        ASSERT_FALSE(os::FileExists(moduleFolder + name)) << os::ToUtf8(name);
    // Each case prepares its own empty subfolder and names the refusal that both halves of the
    // start-up must give.
    struct Case {
        const char16_t* name;
        std::function<bool(const std::u16string& folder)> prepare;
        HRESULT result;
    } cases[] = {
        {u"databaseIsAFolder",
         [](const std::u16string& f) { return os::CreateDirectory(f + u"TaskDb.dat"); },
         kTaskDatabaseNotOpened},
        {u"keyOthersMayRead",
         [](const std::u16string& f) {
             return os::WriteFile(f + u"TaskDb.key", std::string(32, 'k'));
         },
         kTaskDatabaseNotOpened},
        {u"keyIsAFolder",
         [](const std::u16string& f) { return os::CreateDirectory(f + u"TaskDb.key"); },
         kTaskDatabaseNotOpened},
        {u"keyIsALink",
         [](const std::u16string& f) {
             // The target is not created, so a kernel that wrote its key through the link would
             // leave a new "elsewhere.key" in the folder, and the comparison would find it.
             return os::CreateSymbolicLink(f + u"elsewhere.key", f + u"TaskDb.key");
         },
         kTaskDatabaseNotOpened},
        {u"databaseIsALink",
         [](const std::u16string& f) {
             // The link points at a file with foreign bytes. They are part of the snapshot, so a
             // write through the link shows up as a changed "other.dat".
             return os::WriteFile(f + u"other.dat", "another program's bytes") &&
                    os::CreateSymbolicLink(f + u"other.dat", f + u"TaskDb.dat");
         },
         kTaskDatabaseNotOurs},
        {u"databaseIsADanglingLink",
         [](const std::u16string& f) {
             return os::CreateSymbolicLink(f + u"nowhere.dat", f + u"TaskDb.dat");
         },
         kTaskDatabaseNotOurs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.name));
        // A folder of its own for each case keeps one case's files, and a lock file left by a
        // refusal, away from the next.
        const std::u16string folder = m_folder + c.name + u"/";
        ASSERT_TRUE(os::CreateDirectory(folder));
        ASSERT_TRUE(c.prepare(folder));
        // Taken after the preparation, so that the snapshot contains the obstacle itself and later
        // differences are the kernel's doing.
        const std::map<std::u16string, std::string> before = FolderContents(folder);
        os::ComPtr<os::IClassFactory> factory;
        ASSERT_EQ(m_getClassObject(&kTorvaneClassId, &os::IClassFactory::kIid, factory.PutVoid()),
                  S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, ITorvane::kIid, m_kernel.PutVoid()), S_OK);
        EXPECT_EQ(m_kernel->InitializeInitially(folder.c_str()), c.result);
        // The refusal must be given again at once. A success here would mean that the kernel had
        // gone on without the folder it was told to use.
        EXPECT_EQ(Start(0, 1), c.result);
        // S_FALSE tells a kernel that isn't starting from one that is: E_PENDING is the answer
        // during a start-up.
        EXPECT_EQ(m_kernel->GetInitializationInfo(nullptr), S_FALSE);
        os::BSTR path = nullptr;
        ASSERT_EQ(m_kernel->GetStoragePath(&path), S_OK);
        EXPECT_EQ(os::SysStringLen(path), 0u) << "no folder was taken";
        os::SysFreeString(path);
        ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
        // The last reference is dropped before the folder is compared, so anything written during
        // the shut-down or destruction is caught too.
        m_kernel = nullptr;
        EXPECT_EQ(FolderContents(folder), before);
        for (const char16_t* name : {u"TaskDb.dat", u"TaskDb.key", u"TaskDb.lock"})
            EXPECT_FALSE(os::FileExists(moduleFolder + name)) << os::ToUtf8(name);
    }
    // No listener was attached in this test, so the caller is the one that could have written
    // here: an empty log means that no refused start was completed through its callback.
    EXPECT_EQ(m_events->log, std::vector<std::string>{}) << "no start-up was told";
}

// The client's sink of the proxy check and of the batch, on the kernel's own
// interface types (the sanitizer's type check follows the calls across the module).
class CClientSink : public IVerifyProxyCallback, public IBatchCallbackTrackerCallback {
public:
    using Interfaces = os::InterfaceMap<IVerifyProxyCallback, IBatchCallbackTrackerCallback>;
    // The two Complete() overloads differ in their first parameter, so the interface through which
    // the call comes picks the text: "Verified" for the proxy check, "BatchComplete" for the
    // tracker.
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        log.push_back("Verified " + std::to_string(result) + " #" + std::to_string(cookie));
        return S_OK;
    }
    HRESULT ItemCalled(IBatchCallbackTracker*, uint32_t, uint32_t) override {
        log.push_back("ItemCalled");
        return S_OK;
    }
    HRESULT Complete(IBatchCallbackTracker*, HRESULT result, uint32_t cookie) override {
        log.push_back("BatchComplete " + std::to_string(result) + " #" + std::to_string(cookie));
        return S_OK;
    }
    std::vector<std::string> log;

protected:
    // Keeps client code from deleting the sink directly; its life ends with its last COM
    // reference.
    ~CClientSink() = default;
};

TEST_F(KernelModuleTest, AClientChecksAProxyAndTracksABatchAndKeepsThemPastTheKernel) {
    auto setAnswerValues = Resolve<decltype(&te_ctl_set_answer_values)>("te_ctl_set_answer_values");
    MakeKernel();
    ASSERT_EQ(Start(0, 1), S_OK);
    ASSERT_TRUE(PumpUntilLogged("Initialized"));
    auto sink = os::ComObject<CClientSink>::Create();

    os::ComPtr<IProxyInfo> proxy;
    ASSERT_EQ(m_kernel->CreateProxyInfoSetting(proxy.Put()), S_OK);
    os::ComPtr<IProxyInfoSetting> setting;
    ASSERT_EQ(proxy.As(&setting), S_OK);
    ASSERT_EQ(setting->SetProxyType(2), S_OK);
    ASSERT_EQ(setting->SetServer(u"127.0.0.1"), S_OK);
    os::ComPtr<IProxyVerifier> verifier;
    ASSERT_EQ(m_kernel->CreateProxyVerifier(proxy.Get(), verifier.Put()), S_OK);
    // The engine's scripted answer to the result query. The test expects the kernel to turn this 1
    // into kProxyCheckRefused.
    const uint64_t refused = 1;
    setAnswerValues("query_verify_proxy_result", &refused, 1);
    // E_PENDING is the good answer here: the check was taken and its outcome comes later through
    // the sink, with cookie 7.
    ASSERT_EQ(verifier->VerifyAsync(static_cast<IVerifyProxyCallback*>(sink.Get()), 7), E_PENDING);
    const std::string verified = "Verified " + std::to_string(kProxyCheckRefused) + " #7";
    ASSERT_TRUE(os::PumpMessages([&] { return !sink->log.empty(); }, 10000));
    EXPECT_EQ(sink->log, std::vector<std::string>{verified});

    os::ComPtr<IBatchCallbackTracker> tracker;
    ASSERT_EQ(m_kernel->CreateBatchCallbackTracker(tracker.Put()), S_OK);
    uint32_t first = 0;
    uint32_t second = 0;
    // Items are registered before tracking begins, and the ids handed out are what SetItemCalled()
    // needs later.
    ASSERT_EQ(tracker->RegisterItem(nullptr, &first), S_OK);
    ASSERT_EQ(tracker->RegisterItem(nullptr, &second), S_OK);
    ASSERT_EQ(tracker->TrackAsync(static_cast<IBatchCallbackTrackerCallback*>(sink.Get()), 9),
              S_OK);
    ASSERT_EQ(tracker->SetItemCalled(first, nullptr, 0, 0), S_OK);
    // The first item is reported a second time. The sink hears of it again, but the batch must not
    // count it as the missing second item; completion comes only with the call after this one.
    ASSERT_EQ(tracker->SetItemCalled(first, nullptr, 0, 0), S_OK);
    ASSERT_EQ(tracker->SetItemCalled(second, nullptr, 0, 0), S_OK);
    // No messages are pumped between the reports and this check, so the sink is called from within
    // SetItemCalled() and not through the loop.
    EXPECT_EQ(sink->log, (std::vector<std::string>{verified, "ItemCalled", "ItemCalled",
                                                   "ItemCalled", "BatchComplete 0 #9"}));

    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    m_kernel = nullptr;
    // The verifier is still a valid object after its kernel has shut down, but it turns down new
    // work with E_UNEXPECTED.
    EXPECT_EQ(verifier->VerifyAsync(nullptr, 0), E_UNEXPECTED);
    verifier = nullptr;
    tracker = nullptr;
}

struct CCheckDone : IFileExistenceCheckCallback {
    using Interfaces = os::InterfaceMap<IFileExistenceCheckCallback>;
    HRESULT Complete(IFileExistenceChecker*, HRESULT hr, uint32_t) override {
        result = hr;
        return S_OK;
    }
    // E_PENDING stands for "not called yet": the test pumps until the value changes, so a real
    // completion has to bring another result.
    HRESULT result = E_PENDING;
};

// The module's kernel tells links and types, makes transactions that run on its
// database and checkers that run on its executor; a checker kept past the
// kernel refuses to check.
TEST_F(KernelModuleTest, AClientUsesTheUtilityServicesAndKeepsACheckerPastTheKernel) {
    MakeKernel();
    ASSERT_EQ(Start(0, 1), S_OK);
    ASSERT_TRUE(PumpUntilLogged("Initialized"));

    // The name holds two characters outside ASCII, so the round trip through the private link also
    // tests the text encoding. The link is expected to come back with code page 65001, which is
    // UTF-8.
    const std::u16string url = u"http://127.0.0.1/\u6587\u4EF6.bin";
    os::BSTR link = nullptr;
    ASSERT_EQ(m_kernel->MakeValdrunPrivateUrl(url.c_str(), &link), S_OK);
    uint32_t type = 0;
    EXPECT_EQ(m_kernel->GetTaskTypeFromUrl(link, &type), S_OK);
    EXPECT_EQ(type, 1u);
    os::ComPtr<ITorvane8> eighth;
    ASSERT_EQ(m_kernel.As(&eighth), S_OK);
    os::BSTR back = nullptr;
    int32_t codePage = 0;
    EXPECT_EQ(eighth->ParseValdrunPrivateUrlEx(link, &back, &codePage), S_OK);
    EXPECT_EQ(os::BstrToString(back), url);
    EXPECT_EQ(codePage, 65001);
    os::SysFreeString(back);
    os::SysFreeString(link);

    os::ComPtr<IStorageTransaction> transaction;
    ASSERT_EQ(m_kernel->CreateStorageTransaction(transaction.Put()), S_OK);
    ASSERT_EQ(transaction->Begin(), S_OK);
    ASSERT_EQ(transaction->Commit(), S_OK);
    // The commit hands its work on, so the client pumps until the kernel is no longer busy before
    // it begins the next transaction.
    ASSERT_TRUE(os::PumpMessages([&] { return m_kernel->IsBusy() == S_FALSE; }, 10000));
    // This one stays begun past the kernel's shut-down and the client's last
    // reference: it holds the kernel, so its commit at its last release reaches
    // a stopped executor, never a destroyed one.
    ASSERT_EQ(m_kernel->CreateStorageTransaction(transaction.Put()), S_OK);
    ASSERT_EQ(transaction->Begin(), S_OK);

    // Relative names are looked up in the folder passed below. The running kernel has its
    // "TaskDb.dat" there and nobody made "missing.bin", so exactly one of the two is found.
    const char16_t* paths[] = {u"TaskDb.dat", u"missing.bin"};
    os::ComPtr<IFileExistenceChecker> checker;
    ASSERT_EQ(m_kernel->CreateFileExistenceChecker(paths, 2, m_folder.c_str(), checker.Put()),
              S_OK);
    auto done = os::ComObject<CCheckDone>::Create();
    ASSERT_EQ(checker->CheckAsync(done.Get(), 0), S_OK);
    ASSERT_TRUE(os::PumpMessages([&] { return done->result != E_PENDING; }, 10000));
    EXPECT_EQ(done->result, S_OK);
    os::ComPtr<IFileInfoList> found;
    ASSERT_EQ(checker->GetExistingFileList(found.Put()), S_OK);
    uint32_t count = 0;
    EXPECT_EQ(found->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1u);

    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    // This interface pointer is a reference to the kernel as well, so it has to go along with
    // m_kernel for the client to let go completely. The transaction and the checker are then used
    // without it.
    eighth = nullptr;
    m_kernel = nullptr;
    EXPECT_EQ(checker->CheckAsync(nullptr, 0), E_UNEXPECTED);
    // The transaction was begun before the shut-down, and its commit must now report a failure:
    // its work can no longer be run.
    EXPECT_TRUE(FAILED(transaction->Commit()));
    transaction = nullptr;
}

struct CBatchDone : IBatchFileAsyncOperatorCallback {
    using Interfaces = os::InterfaceMap<IBatchFileAsyncOperatorCallback>;
    // Progress and error calls are answered but not recorded; the outcome is judged by Complete()
    // and by the copied file.
    HRESULT Changed(os::IUnknown*, uint32_t) override { return S_OK; }
    HRESULT Complete(os::IUnknown*, HRESULT hr, uint32_t) override {
        result = hr;
        return S_OK;
    }
    HRESULT ErrorOccured(os::IUnknown*, uint32_t) override { return S_OK; }
    HRESULT result = E_PENDING;
};

// The module's kernel hands out batch file operators of the two kinds only;
// one copies a file in the client's loop.
TEST_F(KernelModuleTest, TheKernelsBatchFileOperatorCopiesInTheClientsLoop) {
    // The second half of the start-up isn't run: the batch operator works on a kernel that has
    // been given nothing but its folder.
    MakeKernel();
    os::ComPtr<ITorvane5> five;
    ASSERT_EQ(m_kernel.As(&five), S_OK);
    os::ComPtr<IBatchFileAsyncOperator> op;
    // 2 is the first value past the two kinds, 0 and 1, so it checks the upper bound.
    EXPECT_EQ(five->CreateBatchFileAsyncOperator(2, op.Put()), E_INVALIDARG);
    ASSERT_EQ(five->CreateBatchFileAsyncOperator(0, op.Put()), S_OK);
    ASSERT_TRUE(os::WriteFile(m_folder + u"from", "bytes"));
    // The test makes no folder "to", so the copy succeeds only if the operation creates the
    // missing target folder itself.
    ASSERT_EQ(op->AddFile((m_folder + u"from").c_str(), (m_folder + u"to/it").c_str(), 1), S_OK);
    auto done = os::ComObject<CBatchDone>::Create();
    ASSERT_EQ(op->DoOperationAsync(done.Get(), 0), S_OK);
    ASSERT_TRUE(os::PumpMessages([&] { return done->result != E_PENDING; }, 10000));
    EXPECT_EQ(done->result, S_OK);
    EXPECT_EQ(os::ReadRegularFile(m_folder + u"to/it", 64), "bytes");
    op = nullptr;
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
}

// The settings a client makes survive an engine crash on an engine thread: the
// restarted engine gets them again, but the user, who must sign in anew.
TEST_F(KernelModuleTest, SettingsAreHandedToARestartedEngine) {
    MakeKernel();
    ASSERT_EQ(Start(0, 1), S_OK);
    ASSERT_TRUE(PumpUntilLogged("Initialized"));
    ASSERT_EQ(m_kernel->SetDownloadSpeedLimit(1023), S_OK);
    ASSERT_EQ(m_kernel->EnableDht(true), S_OK);
    // The same switch is set twice on purpose. Both calls succeed, but the kernel compares with
    // the value it keeps, and the engine sees one call.
    ASSERT_EQ(m_kernel->EnableDht(true), S_OK);
    EXPECT_EQ(m_callCount("set_dht_switch"), 1u) << "the kept switch is not sent again";
    os::ComPtr<ITorvane10> tenth;
    ASSERT_EQ(m_kernel->QueryInterface(ITorvane10::kIid, tenth.PutVoid()), S_OK);
    ASSERT_EQ(tenth->SetUserInfo(u"alice", u"1001", u"pw"), S_OK);

    // The number of earlier calls isn't fixed by this test, so the count is taken just before the
    // crash and one more is expected after the restart. For the DHT switch the first count is
    // known to be 1, so 2 is checked directly.
    const uint32_t limits = m_callCount("set_speed_limit");
    ASSERT_EQ(m_crash(0), 1);
    ASSERT_TRUE(PumpUntilLogged("Restarted"));
    EXPECT_EQ(m_callCount("set_speed_limit"), limits + 1);
    EXPECT_EQ(m_callCount("set_dht_switch"), 2u);
    // The getters must still answer with the client's values after the restart, so they are
    // checked along with the calls the engine received.
    uint32_t limit = 0;
    EXPECT_EQ(m_kernel->GetDownloadSpeedLimit(&limit), S_OK);
    EXPECT_EQ(limit, 1023u);
    EXPECT_EQ(m_kernel->IsDhtEnabled(), S_OK);
    os::BSTR name = nullptr;
    os::BSTR id = nullptr;
    ASSERT_EQ(m_kernel->GetUserInfo(&name, &id), S_OK);
    // Both lengths are unsigned, so a sum of 0 means that the name and the id are both empty.
    EXPECT_EQ(os::SysStringLen(name) + os::SysStringLen(id), 0u);
    os::SysFreeString(name);
    os::SysFreeString(id);
    tenth = nullptr;
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
}

// The client's sink of the local peer request.
class CPeerSink : public ILocalPeerInfoCallback {
public:
    using Interfaces = os::InterfaceMap<ILocalPeerInfoCallback>;
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override {
        os::ComPtr<ITorvane2> kernel;
        // The source counts as the kernel if it answers for ITorvane2. A null source is tested
        // first and is logged as "other".
        const bool isKernel =
            source && SUCCEEDED(source->QueryInterface(ITorvane2::kIid, kernel.PutVoid()));
        log.push_back(std::string(isKernel ? "kernel " : "other ") + std::to_string(result) + " #" +
                      std::to_string(cookie));
        return S_OK;
    }
    std::vector<std::string> log;

protected:
    ~CPeerSink() = default;
};

// A client asks the module's kernel for the local peer in its own loop and
// reads the result; a DCDN task it added reaches the restarted engine; after
// Uninitialize a request is refused at once.
TEST_F(KernelModuleTest, AClientsRequestCallsItBackInItsLoopAndItsResultStays) {
    MakeKernel();
    ASSERT_EQ(Start(0, 1), S_OK);
    ASSERT_TRUE(PumpUntilLogged("Initialized"));
    os::ComPtr<ITorvane12> twelfth;
    ASSERT_EQ(m_kernel->QueryInterface(ITorvane12::kIid, twelfth.PutVoid()), S_OK);
    auto sink = os::ComObject<CPeerSink>::Create();
    ASSERT_EQ(twelfth->RequestLocalPeerInfoAsync(sink.Get(), 5), S_OK);
    ASSERT_TRUE(os::PumpMessages([&] { return !sink->log.empty(); }, 10000));
    // One string checks three things at once: the kernel named itself as the source, the result
    // was 0 and cookie 5 came back unchanged.
    EXPECT_EQ(sink->log, std::vector<std::string>{"kernel 0 #5"});
    uint8_t peerId[16] = {};
    os::BSTR address = nullptr;
    uint16_t ports[2] = {};
    uint32_t words[3] = {};
    ASSERT_EQ(twelfth->GetLocalPeerInfo(peerId, &address, &ports[0], &ports[1], &words[0],
                                        &words[1], &words[2]),
              S_OK);
    EXPECT_EQ(os::BstrToString(address), u"127.0.0.1") << "our engine's loopback peer";
    os::SysFreeString(address);

    os::ComPtr<ITorvane6> sixth;
    ASSERT_EQ(m_kernel->QueryInterface(ITorvane6::kIid, sixth.PutVoid()), S_OK);
    const std::vector<uint8_t> id(20, 7);
    // The quota for the zone is set before the task is added, and both calls must succeed before
    // the crash for the restart to have something to restore.
    ASSERT_EQ(sixth->SetDcdnQuota(u"zone", 100, 1), S_OK);
    ASSERT_EQ(sixth->AddDcdnTask(id.data(), id.data(), 10, 0, nullptr, 0, nullptr, 0), S_OK);
    ASSERT_EQ(m_crash(0), 1);
    ASSERT_TRUE(PumpUntilLogged("Restarted"));
    // One call came from the client and one from the kernel after the restart, which makes 2.
    EXPECT_EQ(m_callCount("add_dcdn_task"), 2u) << "added again to the restarted engine";

    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    // This pointer keeps the kernel object alive, so the call is valid and the refusal comes from
    // the finished shut-down. It is given as the return value, and the log keeps its single line
    // from the first request.
    EXPECT_EQ(twelfth->RequestLocalPeerInfoAsync(sink.Get(), 6), E_FAIL);
    EXPECT_EQ(sink->log.size(), 1u) << "nobody is called back";
    sixth = nullptr;
    twelfth = nullptr;
}

}  // namespace
}  // namespace ZkTorvane
