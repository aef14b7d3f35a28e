#include "kernel/Torvane.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>

#include "engine/DownloadInterface.h"
#include "family/bt/BtDownloadHelper.h"
#include "family/emule/EmuleDownloadHelper.h"
#include "family/p2sp/P2spDownloadHelper.h"
#include "foundation/KernelResults.h"
#include "foundation/PathUtil.h"
#include "foundation/command/AsyncCallbackHolder.h"
#include "foundation/crypto/SecretSealer.h"
#include "kernel/TaskDestroyCommand.h"
#include "platform/DebugOutput.h"
#include "platform/Environment.h"
#include "platform/MessageLoop.h"
#include "platform/NoDestructor.h"
#include "platform/base/LastError.h"
#include "platform/file/SecretFile.h"
#include "platform/file/SymbolicLink.h"
#include "platform/text/Text.h"
#include "storage/StorageBootCommand.h"
#include "storage/schema/ForeignDatabase.h"
#include "storage/sql/SqliteDatabase.h"
#include "storage/sql/StatementTable.h"
#include "storage/task/TaskListLoadCommand.h"
#include "storage/task/TaskLoadCommand.h"
#include "task/request/BtTaskStartRequest.h"
#include "task/request/TaskLoadOperation.h"
#include "task/request/TaskStartRequest.h"

namespace ZkTorvane {

// The callback the boot command of one start-up reports to: it passes the end
// on to the caller's callback, with the failure of a start-up step answered
// after the command was queued, lets the kernel finish the start-up and then
// tells the start-ups it took over the same end. Reports once. It holds no
// reference to the kernel: the kernel holds it while its boot is queued, and a
// kernel released meanwhile must still go. Interface thread.
class CStartupCallback : public IKernelInitializeCallback {
public:
    using Interfaces = os::InterfaceMap<IKernelInitializeCallback>;

    explicit CStartupCallback(CTorvane* kernel) : m_kernel(kernel) {}

    [[nodiscard]] HRESULT SetCaller(os::IUnknown* callback, uint32_t cookie) {
        return m_caller.Set(callback, nullptr, cookie);
    }
    // A step after the queueing failed with hr: the boot's end reports hr.
    void Fail(HRESULT hr) { m_failure = hr; }
    // follower was taken over by this start-up (its boot command absorbed): it hears
    // this one's end.
    void AddFollower(os::ComPtr<CStartupCallback> follower) {
        m_followers.push_back(std::move(follower));
    }
    // The start-up ends now with hr (its boot failed on the worker, or the kernel
    // shuts down before the boot's end arrived): the caller hears hr.
    void EndWith(HRESULT hr) {
        m_failure = hr;
        Report();
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        // A boot that met a lock held elsewhere ends the start-up with that code.
        if (FAILED(result)) m_failure = result;
        Report();
        return S_OK;
    }

protected:
    ~CStartupCallback() = default;

private:
    void Report() {
        if (m_reported) return;
        m_reported = true;
        // The caller or a listener of Initialized may drop the last other reference.
        const os::ComPtr<ITorvane> kernel(static_cast<ITorvane*>(m_kernel));
        if (os::ComPtr<IKernelInitializeCallback> caller = m_caller.GetCallback())
            (void)caller->Complete(kernel.Get(), m_failure, m_caller.GetCookie());
        m_caller.Release();
        m_kernel->OnStartupCompleted(this, FAILED(m_failure));
        // Their own boot commands never ran, and after a failed boot never complete.
        std::vector<os::ComPtr<CStartupCallback>> followers;
        followers.swap(m_followers);
        for (const os::ComPtr<CStartupCallback>& follower : followers) {
            follower->m_failure = m_failure;
            follower->Report();
        }
    }

    CTorvane* m_kernel;
    CAsyncCallbackHolder<IKernelInitializeCallback> m_caller;
    std::vector<os::ComPtr<CStartupCallback>> m_followers;
    HRESULT m_failure = S_OK;
    bool m_reported = false;
};

namespace {

// The kernels alive, oldest first: the newest is the process-wide one.
// Interface thread.
std::vector<CTorvane*>& LiveKernels() {
    static os::NoDestructor<std::vector<CTorvane*>> kernels;
    return *kernels;
}
// The engine's process thread runs once per process, whichever kernel starts it.
bool g_processThreadStarted = false;
// Set by the engine's crash call-back, on an engine thread; cleared when the
// engine is started again. Nothing polls the engine while it is set.
std::atomic<bool> g_engineCrashed{false};

constexpr char16_t kDatabaseName[] = u"TaskDb.dat";
constexpr char16_t kKeyFileName[] = u"TaskDb.key";
// Locked by the kernel that uses the folder, for as long as it does.
constexpr char16_t kLockFileName[] = u"TaskDb.lock";
// The host's sealing key file, used in place of the one beside the database.
constexpr char kKeyFileVariable[] = "TORVANE_KEY_FILE";

// The engine's state call-back, on an engine thread: a crash (code 0) marks the
// engine crashed; no restart until the kernel handles crashes.
int32_t EngineStateCallback(int32_t code, uint32_t /*value*/, uint8_t* restart) {
    if (code == 0) g_engineCrashed = true;
    if (restart) *restart = 0;
    return 0;
}

std::u16string WithSeparator(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'/') folder.push_back(u'/');
    return folder;
}

// False for a key file others may read, another user's, or one that is no
// regular file; a missing file (made at first start) or one that is no key
// (reported by the check, never replaced) is left to the sealer.
bool IsUsableKeyFile(const std::u16string& path) {
    std::vector<uint8_t> bytes;
    if (os::ReadSecretFile(path, CSecretSealer::kKeySize, &bytes)) return true;
    const uint32_t error = os::GetLastError();
    return error == os::kErrorFileNotFound || error == os::kErrorInvalidData;
}

}  // namespace

CTorvane::CTorvane(const CategoryMgrFactory& categoryMgrFactory)
    : m_taskMgr(Self(), static_cast<ITorvaneInternal*>(this)),
      m_categoryMgr(categoryMgrFactory(Self(), static_cast<ITorvaneCategoryOwner*>(this))),
      m_executor(this) {
    m_executor.SetListener(this);
    LiveKernels().push_back(this);
}

CTorvane::~CTorvane() {
    ZK_ASSERT_THREAD(m_thread);
    // FinalRelease has shut everything down; nothing may be left to raise here.
    if (m_initialized) os::DebugOutput(u"CTorvane : destroyed before Uninitialize.");
}

CTorvane* CTorvane::GetInstance() {
    const std::vector<CTorvane*>& kernels = LiveKernels();
    return kernels.empty() ? nullptr : kernels.back();
}

uint64_t CTorvane::GetMainThreadId() {
    static const uint64_t id = os::CurrentThreadId();
    return id;
}

void CTorvane::FinalRelease() {
    ZK_ASSERT_THREAD(m_thread);
    // Still whole here: shutting down releases the commands' references to the
    // managers, whose counts are this object's.
    if (m_initialized) os::DebugOutput(u"CTorvane::FinalRelease : called before Uninitialize().");
    // The tasks go first, while the executor and the engine may still take
    // their last writes and calls.
    m_taskMgr.Uninitialize();
    if (m_initiallyDone || m_initialized) (void)Uninitialize();
    ReleaseDownloadHelpers();
    std::erase(LiveKernels(), this);
}

HRESULT CTorvane::InitializeInitially(const char16_t* folder) {
    ZK_ASSERT_THREAD(m_thread);
    (void)GetMainThreadId();
    if (m_initiallyDone) return S_FALSE;
    m_givenFolder = folder ? folder : u"";
    if (!CDownloadInterface::Load()) return kEngineNotLoaded;
    if (!m_p2spHelper)
        m_p2spHelper = os::ComPtr<CP2spDownloadHelper>(GetP2spDownloadHelperInstance());
    if (m_p2spHelper) m_p2spHelper->SetOwner(this);
    if (!m_btHelper) m_btHelper = os::ComPtr<CBtDownloadHelper>(GetBtDownloadHelperInstance());
    if (m_btHelper) m_btHelper->SetOwner(this);
    if (!m_emuleHelper)
        m_emuleHelper = os::ComPtr<CEmuleDownloadHelper>(GetEmuleDownloadHelperInstance());
    if (m_emuleHelper) m_emuleHelper->SetOwner(this);
    // A failed earlier call may have made the window and started the executor.
    if (!m_window) {
        auto window = std::make_unique<CMessageWindow>(this);
        if (!window->Create()) return E_FAIL;
        m_window = std::move(window);
    }
    if (!m_executor.Init()) return E_FAIL;
    HRESULT hr = OpenTaskDatabase(folder);
    if (FAILED(hr)) return hr;
    m_crashedMessage = os::RegisterWindowMessage(u"Torvane.Download.Crashed.Message");
    m_recoveredMessage = os::RegisterWindowMessage(u"Torvane.Download.Recovered.Message");
    m_interfaceCalledMessage = os::RegisterWindowMessage(u"Torvane.InterfaceCalled.Message");
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    m_initiallyDone = true;
    return S_OK;
}

HRESULT CTorvane::OpenTaskDatabase(const char16_t* folder) {
    ZK_ASSERT_THREAD(m_thread);
    std::u16string storagePath;
    if (folder && *folder) {
        storagePath = folder;
    } else {
        zk::win32::GetModuleFolder(&storagePath);
    }
    const std::u16string databasePath = WithSeparator(storagePath) + kDatabaseName;
    const std::optional<std::string> hostKey = os::GetEnvironmentVariable(kKeyFileVariable);
    const std::u16string keyFile = hostKey && !hostKey->empty()
                                       ? os::FromUtf8(*hostKey)
                                       : WithSeparator(storagePath) + kKeyFileName;
    // Checked before the file is opened: a key others may have read seals nothing.
    if (!IsUsableKeyFile(keyFile)) return kTaskDatabaseNotOpened;
    // SQLite follows a link, and would write (or, for a dangling one, make)
    // whatever file it names.
    if (os::IsSymbolicLink(databasePath)) return kTaskDatabaseNotOurs;
    // One kernel per folder, in this process or another: two would load the same
    // tasks and drive them into the same files. Held until Uninitialize.
    if (!m_storageLock.Lock(WithSeparator(storagePath) + kLockFileName))
        return os::GetLastError() == os::kErrorLockViolation ? kStorageFolderInUse
                                                             : kTaskDatabaseNotOpened;
    CSqliteDatabase db;
    if (!db.Open(databasePath)) {
        m_storageLock.Unlock();
        return kTaskDatabaseNotOpened;
    }
    // The schema check would add the kernel's tables to another program's file.
    if (IsForeignDatabase(db.GetHandle())) {
        db.Close();
        m_storageLock.Unlock();
        return kTaskDatabaseNotOurs;
    }
    m_storagePath = std::move(storagePath);
    m_statementSet.Open(db.GetHandle(), true, StatementTable, SqlMacroTable);
    m_statementSet.GetSealer().SetKeyFile(keyFile);
    if (!m_storeBound)
        m_storeBound =
            m_store.Init(&m_statementSet, StatementId::kSelectConfiguration,
                         StatementId::kInsertConfiguration, StatementId::kUpdateConfiguration);
    return S_OK;
}

HRESULT CTorvane::ReopenTaskDatabase() {
    ZK_ASSERT_THREAD(m_thread);
    const std::u16string folder = m_storagePath;
    HRESULT hr = S_OK;
    const bool restarted = m_executor.RestartSerialProcessor([&] {
        m_statementSet.Close();
        hr = OpenTaskDatabase(folder.c_str());
        return SUCCEEDED(hr);
    });
    if (FAILED(hr)) return hr;
    return restarted ? S_OK : E_FAIL;
}

HRESULT CTorvane::InitializeAsync(uint32_t flags, os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_initialized) {
        os::ComPtr<IKernelInitializeCallback> caller;
        if (callback &&
            SUCCEEDED(callback->QueryInterface(IKernelInitializeCallback::kIid, caller.PutVoid())))
            (void)caller->Complete(Self(), S_OK, cookie);
        return S_FALSE;
    }
    // The folder of a failed InitializeInitially, never the module's: the task
    // database of a refused folder must not start anew somewhere else.
    const std::u16string folder = m_givenFolder;
    HRESULT hr = InitializeInitially(folder.c_str());
    if (FAILED(hr)) return hr;

    os::ComPtr<CStartupCallback> startup = os::ComObject<CStartupCallback>::Create(this);
    if (!startup) return E_OUTOFMEMORY;
    hr = startup->SetCaller(callback, cookie);
    if (FAILED(hr)) return hr;
    // A start-up under way takes this one over, whether its boot command is still
    // queued or has already run on the worker and its outcome is on its way.
    if (m_startup) {
        m_startup->AddFollower(startup);
        return E_PENDING;
    }
    // An earlier boot failed the worker (a damaged file, a schema refused): this
    // one checks the file afresh, once its cause may be gone.
    if (m_executor.HasSerialFailed()) {
        hr = ReopenTaskDatabase();
        if (FAILED(hr)) return hr;
    }
    auto boot = std::make_unique<CStorageBootCommand>();
    (void)boot->Init(&m_store, &m_taskMgr, m_categoryMgr->GetIdCounterOwner());
    hr = boot->SetCallback(static_cast<IKernelInitializeCallback*>(startup.Get()), nullptr, 0);
    if (FAILED(hr)) return hr;
    hr = m_executor.Submit(std::move(boot));
    // A start-up already queued took this one over: it ends as that one does.
    if (hr == E_PENDING) {
        if (m_startup) m_startup->AddFollower(startup);
        return E_PENDING;
    }
    if (FAILED(hr)) return hr;
    m_startup = startup;

    // From here the boot command is queued: a failing step is its caller's too.
    const auto fail = [&](HRESULT failure) {
        startup->Fail(failure);
        return failure;
    };
    if (!(flags & kStartWithoutEngine)) {
        hr = StartEngine(flags);
        if (FAILED(hr)) return fail(hr);
    }
    if (!(flags & kStartWithoutCategories)) {
        hr = m_categoryMgr->Initialize();
        if (FAILED(hr)) return fail(hr);
    }
    m_timerId = m_window->SetTimer(kTimerPeriodMs);
    m_startFlags = flags;
    return S_OK;
}

HRESULT CTorvane::StartEngine(uint32_t flags) {
    ZK_ASSERT_THREAD(m_thread);
    // A retry after a later step failed finds the engine started, and init_u
    // refuses a second call: only the process thread may still be due.
    const bool fresh = !m_engineStarted;
    if (fresh) {
        // No hub proxy set: a record of zeros, proxy type 0.
        const te_proxy_record hubProxy{};
        if (CallEngine<&EngineFunctionTable::register_callback_func>(&EngineStateCallback) != 0)
            return E_FAIL;
        const int32_t answer = CallEngine<&EngineFunctionTable::init_u>(&hubProxy);
        // -1: the engine refused the proxy record's type.
        if (answer == -1) return kProxyTypeInvalid;
        if (answer != 0) return E_FAIL;
        m_engineStarted = true;
        g_engineCrashed = false;
    }
    if (!(flags & kStartWithoutProcessThread)) StartEngineOnce();
    if (fresh) (void)CallEngine<&EngineFunctionTable::register_client>();
    return S_OK;
}

void CTorvane::StartEngineOnce() {
    if (g_processThreadStarted) return;
    g_processThreadStarted = true;
    (void)CallEngine<&EngineFunctionTable::start_process_thread>();
}

void CTorvane::StartEngineProcessThread() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_engineStarted) StartEngineOnce();
}

void CTorvane::OnStartupCompleted(CStartupCallback* startup, bool failed) {
    ZK_ASSERT_THREAD(m_thread);
    // A start-up taken over by the one queued first ends with it: only the one
    // that ran the steps decides.
    if (startup != m_startup.Get()) return;
    m_startup = nullptr;
    if (failed) {
        // The failed steps run again on the next InitializeAsync.
        if (m_timerId != 0 && m_window) m_window->KillTimer(m_timerId);
        m_timerId = 0;
        return;
    }
    if (m_initialized) return;
    m_initialized = true;
    (void)m_events.List<ITorvaneEvents>().Fire(&ITorvaneEvents::Initialized, Self());
}

void CTorvane::OnCommandFailed(CCommand* command) {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t flag = m_statementSet.IsSchemaFailed() ? 0 : 1;
    (void)m_events.List<ITorvaneEvents>().Fire(&ITorvaneEvents::FatalError, Self(), flag);
    if (!command || *command->GetTypeId() != CStorageBootCommand::kTypeId || !m_startup) return;
    const HRESULT failure = m_statementSet.GetKeyResult() == kSecretKeyRefused
                                ? kSecretKeyRefused
                                : kTaskDatabaseNotOpened;
    // Kept alive across the report, which clears the kernel's hold.
    os::ComPtr<CStartupCallback> startup = m_startup;
    startup->EndWith(failure);
}

HRESULT CTorvane::GetInitializationInfo(uint32_t* pFlags) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_initialized) {
        if (pFlags) *pFlags = m_startFlags;
        return S_OK;
    }
    // Pending from the boot's queueing to the start-up's end: a boot command taken
    // over by a failed one may stay queued behind the stopped worker for good.
    return m_startup ? E_PENDING : S_FALSE;
}

HRESULT CTorvane::IsBusy() {
    ZK_ASSERT_THREAD(m_thread);
    return m_window && m_executor.IsBusy() ? S_OK : S_FALSE;
}

HRESULT CTorvane::GetStoragePath(os::BSTR* pPath) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pPath) return E_INVALIDARG;
    *pPath = os::SysAllocString(m_storagePath);
    return *pPath ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTorvane::StartDownloadProcess() {
    ZK_ASSERT_THREAD(m_thread);
    if (!(m_startFlags & kStartWithoutProcessThread)) return S_FALSE;
    StartEngineOnce();
    m_startFlags &= ~kStartWithoutProcessThread;
    return S_OK;
}

void CTorvane::DrainCommands(std::initializer_list<os::GUID> kinds) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_window) return;
    (void)os::PumpMessages(
        [&] {
            return std::none_of(kinds.begin(), kinds.end(), [this](const os::GUID& kind) {
                return m_executor.HasCommand(kind);
            });
        },
        kStorageDrainMs);
}

HRESULT CTorvane::Uninitialize() {
    ZK_ASSERT_THREAD(m_thread);
    // Kept alive to the end: the last listener released may hold the last reference.
    os::ComPtr<ITorvane> self(Self());
    // A start-up under way ends here, before anything is fired: its caller
    // hears E_ABORT, and the boot's end, drained below, fires no Initialized.
    if (os::ComPtr<CStartupCallback> startup = std::move(m_startup)) startup->EndWith(E_ABORT);
    (void)m_events.List<ITorvaneEvents>().Fire(&ITorvaneEvents::Uninitializing, Self());
    if (m_timerId != 0 && m_window) m_window->KillTimer(m_timerId);
    m_timerId = 0;
    m_taskMgr.RefreshTasks(1);
    // A task deletion under way ends while the task manager is whole: its rows
    // and its files go together, and its caller and listeners hear of it. So
    // does a load (a caller's, a task's own, the start-up list, a start's): run
    // later, it would register its tasks with a manager that has let go of its
    // tasks, and a start would start an engine task no one stops.
    DrainCommands({TaskDestroyCommandKind, TaskDestroyJobKind, CTaskLoadCommand::kTypeId,
                   kTaskLoadOperationId, CTaskListLoadCommand::kTypeId, kTaskStartRequestId,
                   kBtTaskStartRequestId});
    m_taskMgr.Uninitialize();
    // Stopping runs only the commands marked to run while stopping: what else is
    // queued (category writes, absorbed updates) would be lost, and the file
    // would fall behind memory.
    DrainCommands({StorageCommandKind});
    m_executor.SignalStop();
    m_executor.Shutdown();
    m_startup = nullptr;
    m_statementSet.Close();
    m_storageLock.Unlock();
    m_window.reset();
    if (!(m_startFlags & kStartWithoutCategories)) m_categoryMgr->Uninitialize();
    // Also after a retry without the engine: the failed start-up before it may have started it.
    if (!(m_startFlags & kStartWithoutEngine) || m_engineStarted)
        (void)CallEngine<&EngineFunctionTable::uninit>();
    m_engineStarted = false;
    ReleaseDownloadHelpers();
    m_events.ReleaseStatusListeners();
    m_initiallyDone = false;
    m_givenFolder.clear();
    m_startFlags = 0;
    m_initialized = false;
    (void)m_events.List<ITorvaneEvents>().Fire(&ITorvaneEvents::Uninitialized, Self());
    m_events.List<ITorvaneEvents>().ReleaseListeners();
    return S_OK;
}

void CTorvane::ReleaseDownloadHelpers() {
    // Each helper forgets its owner first: the helpers live on in the process.
    if (m_p2spHelper) m_p2spHelper->SetOwner(nullptr);
    if (m_btHelper) m_btHelper->SetOwner(nullptr);
    if (m_emuleHelper) m_emuleHelper->SetOwner(nullptr);
    m_p2spHelper = nullptr;
    m_btHelper = nullptr;
    m_emuleHelper = nullptr;
}

HRESULT CTorvane::AttachEvent(os::IUnknown* listener) {
    ZK_ASSERT_THREAD(m_thread);
    return m_events.AttachEvent(listener);
}

HRESULT CTorvane::DetachEvent(os::IUnknown* listener) {
    ZK_ASSERT_THREAD(m_thread);
    return m_events.DetachEvent(listener);
}

namespace {
// The helper's interface into *ppOut once the kernel holds the helper.
template <class Helper, class Interface>
HRESULT HandOut(os::ComPtr<Helper>* pHeld, Helper* (*instance)(), IDownloadHelperOwner* owner,
                Interface** ppOut) {
    if (!ppOut || *ppOut) return E_INVALIDARG;
    if (!*pHeld) {
        *pHeld = os::ComPtr<Helper>(instance());
        if (!*pHeld) return E_FAIL;
        (*pHeld)->SetOwner(owner);
    }
    os::ComPtr<Interface> face;
    (void)pHeld->As(&face);
    *ppOut = face.Detach();
    return S_OK;
}
}  // namespace

HRESULT CTorvane::GetP2spDownloadHelper(IP2spDownloadHelper** ppHelper) {
    ZK_ASSERT_THREAD(m_thread);
    return HandOut(&m_p2spHelper, &GetP2spDownloadHelperInstance, this, ppHelper);
}

HRESULT CTorvane::GetBtDownloadHelper(IBtDownloadHelper** ppHelper) {
    ZK_ASSERT_THREAD(m_thread);
    return HandOut(&m_btHelper, &GetBtDownloadHelperInstance, this, ppHelper);
}

HRESULT CTorvane::GetEmuleDownloadHelper(IEmuleDownloadHelper** ppHelper) {
    ZK_ASSERT_THREAD(m_thread);
    return HandOut(&m_emuleHelper, &GetEmuleDownloadHelperInstance, this, ppHelper);
}

HRESULT CTorvane::GetTaskMgr(ITaskMgr** ppTaskMgr) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppTaskMgr || *ppTaskMgr) return E_INVALIDARG;
    return m_taskMgr.QueryInterface(kTaskMgrIid, reinterpret_cast<void**>(ppTaskMgr));
}

HRESULT CTorvane::GetCategoryMgr(ICategoryMgr** ppCategoryMgr) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppCategoryMgr || *ppCategoryMgr) return E_INVALIDARG;
    return m_categoryMgr->GetIdCounterOwner()->QueryInterface(
        kCategoryMgrIid, reinterpret_cast<void**>(ppCategoryMgr));
}

const std::u16string& CTorvane::GetCurrentUserName() {
    return m_userName.empty() ? m_userId : m_userName;
}

void CTorvane::SetBtConfigurationFilePath(const std::u16string& path) {
    (void)m_taskMgr.SetBtConfigurationFilePath(path);
}

std::u16string CTorvane::GetBtConfigurationFilePath() {
    return m_taskMgr.GetBtConfigurationFilePath();
}

void CTorvane::SetScheduledSeedingPeriod(uint32_t seconds) {
    m_taskMgr.SetScheduledSeedingPeriod(seconds);
}

uint32_t CTorvane::GetScheduledSeedingPeriod() { return m_taskMgr.GetScheduledSeedingPeriod(); }

void CTorvane::FireTorvanePropertyChanged(uint32_t id) {
    (void)m_events.FireTorvanePropertyChanged(Self(), id);
}

bool CTorvane::ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                                    os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) {
    ZK_ASSERT_THREAD(m_thread);
    if (mapId != 0) return false;
    // A handler may drop the client's last reference (a completion callback, a
    // listener): the kernel then goes after the dispatch, not under its frames.
    const os::ComPtr<ITorvane> self(Self());
    if (m_taskMgr.ProcessWindowMessage(window, message, wParam, lParam, pResult)) return true;
    if (m_executor.ProcessWindowMessage(window, message, wParam, lParam, pResult, mapId))
        return true;
    if (message == os::WM_TIMER) {
        OnTimer(wParam);
        *pResult = 0;
        return true;
    }
    if (message == 0) return false;
    if (message == m_crashedMessage || message == m_recoveredMessage) {
        // TODO(issue 39): crash and recovery; the state call-back posts neither yet.
        *pResult = 0;
        return true;
    }
    if (message == m_interfaceCalledMessage) {
        // A message without its call object is no call: refused.
        if (lParam == 0) return false;
        int handled = 1;
        *pResult = CDownloadInterface::OnInterfaceCalled(message, wParam, lParam, &handled);
        return true;
    }
    return false;
}

bool CTorvane::IsEngineRunning() const {
    return !(m_startFlags & kStartWithoutEngine) && g_processThreadStarted && !g_engineCrashed;
}

}  // namespace ZkTorvane
