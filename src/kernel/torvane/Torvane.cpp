#include "kernel/torvane/Torvane.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <openssl/crypto.h>
#include "engine/DownloadInterface.h"

#include "foundation/KernelResults.h"
#include "kernel/batch/BatchFileAsyncOperator.h"
#include "kernel/crash/EngineCrashState.h"
#include "kernel/taskmgr/TaskDestroyCommand.h"
#include "kernel/torvane/StartupCallback.h"
#include "platform/DebugOutput.h"
#include "platform/MessageLoop.h"
#include "platform/NoDestructor.h"
#include "storage/StorageBootCommand.h"
#include "storage/sql/StatementTable.h"
#include "storage/task/TaskListLoadCommand.h"
#include "storage/task/TaskLoadCommand.h"
#include "task/request/BtTaskStartRequest.h"
#include "task/request/TaskLoadOperation.h"
#include "task/request/TaskStartRequest.h"

namespace ZkTorvane {

namespace {

// The kernels alive, oldest first: the newest is the process-wide one.
// Interface thread.
std::vector<CTorvane*>& LiveKernels() {
    static os::NoDestructor<std::vector<CTorvane*>> kernels;
    return *kernels;
}

}  // namespace

CTorvane::CTorvane(const CategoryMgrFactory& categoryMgrFactory)
    : m_taskMgr(Self(), static_cast<ITorvaneInternal*>(this)),
      m_categoryMgr(categoryMgrFactory(Self(), static_cast<ITorvaneCategoryOwner*>(this))),
      m_executor(this),
      m_helpers(Self(), &m_events, &m_taskMgr, &m_executor),
      m_globalState(Self(), &m_events, &m_taskMgr),
      m_proxies(&m_executor),
      m_trackers(&m_executor),
      m_utility(Self(), static_cast<ITorvaneResources*>(this), &m_executor),
      m_requests(Self(), static_cast<ITorvane2*>(this), &m_executor,
                 [this](const std::u16string& text, uint64_t quota, uint32_t value) {
                     ZK_ASSERT_THREAD(m_thread);
                     m_settings.KeepDcdnQuota(text, quota, value);
                 }),
      m_journal(Self(), &m_events, &m_executor, &m_statementSet),
      m_settings(Self(), &m_events, &m_taskMgr, &m_globalState.GetSpeedLimitModeArbiter(),
                 &m_globalState.GetApplicationSpeedLimit(), m_categoryMgr.get()),
      m_recovery(Self(), &m_events, &m_settings, &m_taskMgr,
                 {[this] {
                      ZK_ASSERT_THREAD(m_thread);
                      m_globalState.FoldFlowCounters();
                      m_requests.FoldDataByteCounters();
                  },
                  [this] {
                      ZK_ASSERT_THREAD(m_thread);
                      m_helpers.ReplayEmuleOptions();
                  }}) {
    m_executor.SetListener(this);
    m_journal.SetCategoryMgr(m_categoryMgr->GetJournalTarget());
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
    m_helpers.Release();
    std::erase(LiveKernels(), this);
}

HRESULT CTorvane::InitializeInitially(const char16_t* folder) {
    ZK_ASSERT_THREAD(m_thread);
    (void)GetMainThreadId();
    if (m_initiallyDone) return S_FALSE;
    m_givenFolder = folder ? folder : u"";
    if (!CDownloadInterface::Load()) return kEngineNotLoaded;
    m_helpers.Bind();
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
    m_settings.PublishInterfaceCall(m_window->GetHandle(), m_interfaceCalledMessage,
                                    GetMainThreadId());
    CEngineCrashState::Get().Attach(m_window->GetHandle(), m_crashedMessage, m_recoveredMessage);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    m_initiallyDone = true;
    return S_OK;
}

HRESULT CTorvane::OpenTaskDatabase(const char16_t* folder) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = m_databaseFolder.Open(folder, &m_statementSet);
    if (FAILED(hr)) return hr;
    if (!m_storeBound)
        m_storeBound =
            m_store.Init(&m_statementSet, StatementId::kSelectConfiguration,
                         StatementId::kInsertConfiguration, StatementId::kUpdateConfiguration);
    return S_OK;
}

HRESULT CTorvane::ReopenTaskDatabase() {
    ZK_ASSERT_THREAD(m_thread);
    const std::u16string folder = m_databaseFolder.GetPath();
    HRESULT hr = S_OK;
    const bool restarted = m_executor.RestartSerialProcessor([&] {
        ZK_ASSERT_THREAD(m_thread);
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

    os::ComPtr<CStartupCallback> startup = os::ComObject<CStartupCallback>::Create(
        Self(),
        [this](CStartupCallback* ended, bool failed) { OnStartupCompleted(ended, failed); });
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
        te_proxy_record hubProxy{};
        hr = m_settings.BuildHubProxyRecord(&hubProxy);
        if (SUCCEEDED(hr)) hr = m_engine.Start(!(flags & kStartWithoutProcessThread), hubProxy);
        // The record holds the proxy's password in the clear.
        OPENSSL_cleanse(&hubProxy, sizeof(hubProxy));
        if (FAILED(hr)) return fail(hr);
        if (m_settings.IsRecorded(kSettingHubProxy)) (void)m_settings.ApplyEngineConfig();
    }
    if (!(flags & kStartWithoutCategories)) {
        hr = m_categoryMgr->Initialize();
        if (FAILED(hr)) return fail(hr);
    }
    m_timerId = m_window->SetTimer(kTimerPeriodMs);
    m_startFlags = flags;
    return S_OK;
}

void CTorvane::StartEngineProcessThread() {
    ZK_ASSERT_THREAD(m_thread);
    m_engine.StartProcessThread();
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
    *pPath = os::SysAllocString(m_databaseFolder.GetPath());
    return *pPath ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTorvane::StartDownloadProcess() {
    ZK_ASSERT_THREAD(m_thread);
    if (!(m_startFlags & kStartWithoutProcessThread)) return S_FALSE;
    CEngineProcess::StartProcessThreadOnce();
    m_startFlags &= ~kStartWithoutProcessThread;
    return S_OK;
}

void CTorvane::DrainCommands(std::initializer_list<os::GUID> kinds) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_window) return;
    (void)os::PumpMessages(
        [&] {
            return std::none_of(kinds.begin(), kinds.end(), [this](const os::GUID& kind) {
                ZK_ASSERT_THREAD(m_thread);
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
    // From here a crash is not restarted, and an engine thread waiting for an answer is released.
    CEngineCrashState::Get().Detach();
    (void)m_events.List<ITorvaneEvents>().Fire(&ITorvaneEvents::Uninitializing, Self());
    if (m_timerId != 0 && m_window) m_window->KillTimer(m_timerId);
    m_timerId = 0;
    m_taskMgr.RefreshTasks(1);
    // An open journal ends here, with its events and the commit of its
    // transaction, while the listeners, the executor and the database still run.
    m_journal.Shutdown();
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
    m_databaseFolder.Unlock();
    m_settings.PublishInterfaceCall(nullptr, 0, 0);
    m_window.reset();
    if (!(m_startFlags & kStartWithoutCategories)) m_categoryMgr->Uninitialize();
    // Also after a retry without the engine: the failed start-up before it may have started it.
    m_engine.Stop(!(m_startFlags & kStartWithoutEngine));
    m_helpers.Release();
    m_events.ReleaseStatusListeners();
    m_initiallyDone = false;
    m_givenFolder.clear();
    m_startFlags = 0;
    m_initialized = false;
    (void)m_events.List<ITorvaneEvents>().Fire(&ITorvaneEvents::Uninitialized, Self());
    m_events.List<ITorvaneEvents>().ReleaseListeners();
    return S_OK;
}

HRESULT CTorvane::SetCurrentLanguage(const char16_t* text) {
    ZK_ASSERT_THREAD(m_thread);
    const bool engineStarted = m_initiallyDone && !(m_startFlags & kStartWithoutEngine);
    return m_settings.SetCurrentLanguage(text, engineStarted);
}

HRESULT CTorvane::AttachEvent(os::IUnknown* listener) {
    ZK_ASSERT_THREAD(m_thread);
    return m_events.AttachEvent(listener);
}

HRESULT CTorvane::DetachEvent(os::IUnknown* listener) {
    ZK_ASSERT_THREAD(m_thread);
    return m_events.DetachEvent(listener);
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

HRESULT CTorvane::CreateBatchFileAsyncOperator(uint32_t kind,
                                               IBatchFileAsyncOperator** ppOperator) {
    ZK_ASSERT_THREAD(m_thread);
    return CBatchFileAsyncOperator::Create(kind, &m_executor, Self(), ppOperator);
}

const std::u16string& CTorvane::GetCurrentUserName() {
    ZK_ASSERT_THREAD(m_thread);
    return m_settings.Identity().CurrentUserName();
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
    if (message == m_crashedMessage) {
        m_recovery.OnDownloadCrashed();
        *pResult = 0;
        return true;
    }
    if (message == m_recoveredMessage) {
        m_recovery.OnDownloadRecovered(!(m_startFlags & kStartWithoutEngine));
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

void CTorvane::OnTimer(uintptr_t id) {
    ZK_ASSERT_THREAD(m_thread);
    if (id != m_timerId) return;
    // With or without the engine: a savepoint must not stay open for the whole run.
    m_journal.OnTimer();
    if (!IsEngineRunning()) return;
    m_globalState.OnTimer();
}

bool CTorvane::IsEngineRunning() const {
    ZK_ASSERT_THREAD(m_thread);
    return !(m_startFlags & kStartWithoutEngine) && CEngineProcess::IsRunning();
}

}  // namespace ZkTorvane
