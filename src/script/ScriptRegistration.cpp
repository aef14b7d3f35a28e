/*
 * Publishes the script classes and one global object to a Lua environment, and gives in-process
 * callers the kernel behind that object. Registration passes the runtime a getter rather than an
 * object, then walks a constant class table. The getter and GetTorvaneForCaller both go through
 * GetTorvaneScriptObject, so scripts and callers share one holder and one kernel. The class-object
 * entry has to be stored before the first of those calls, because the kernel is attempted only
 * while the holder is being made.
 */
#include "script/ScriptRegistration.h"

#include <iterator>
#include <new>

#include "script/category/CategoryMgrScriptMethods.h"
#include "script/category/CategoryScriptMethods.h"
#include "script/category/CategoryViewScriptMethods.h"
#include "script/category/EnumCategoryScriptMethods.h"
#include "script/category/SubsetFilterScriptMethods.h"
#include "script/category/TaskPropertyListScriptMethods.h"
#include "script/family/FamilyScriptMethods.h"
#include "script/files/BatchScriptMethods.h"
#include "script/files/FileScriptMethods.h"
#include "script/files/ProxyScriptMethods.h"
#include "script/task/TaskScriptMethods.h"
#include "script/taskmgr/EnumTaskScriptMethods.h"
#include "script/taskmgr/TaskMgrScriptMethods.h"
#include "script/torvane/TorvaneScriptHolder.h"
#include "script/torvane/TorvaneScriptMethods.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

namespace {

// Read only by MakeKernel; while it is null, a new holder is left without a kernel.
os::DllGetClassObjectFn g_classObjectEntry = nullptr;
// Set once and never cleared or deleted here, so a pointer given to the runtime stays valid for
// later calls.
CTorvaneScriptHolder* g_holder = nullptr;

// One script class to register: its name, its method table and its parent's
// name (null for none).
struct ScriptClassRow {
    const char* name;
    const ZKLRT_Method* methods;
    // Held as a name and not as a row, so a parent may stand later in the table: the
    // kVipPeerInfoSettingScriptClassName row names kVipPeerInfoScriptClassName, which is
    // registered just after it. ToScriptObject compares these names as text while climbing, so a
    // task value of the P2sp, Bt or Emule class is also accepted where kTaskScriptClassName is
    // asked for.
    const char* parent;
};

// Every script class, in registration order.
constexpr ScriptClassRow kScriptClasses[] = {
    {kP2spDownloadHelperScriptClassName, kP2spDownloadHelperScriptMethods, nullptr},
    {kBtDownloadHelperScriptClassName, kBtDownloadHelperScriptMethods, nullptr},
    {kEmuleDownloadHelperScriptClassName, kEmuleDownloadHelperScriptMethods, nullptr},
    {kUrlInfoScriptClassName, kUrlInfoScriptMethods, nullptr},
    {kP2spTaskImporterScriptClassName, kP2spTaskImporterScriptMethods, nullptr},
    {kP2spTaskImporterResultScriptClassName, kP2spTaskImporterResultScriptMethods, nullptr},
    {kUrlInfoSettingScriptClassName, kUrlInfoSettingScriptMethods, kUrlInfoScriptClassName},
    {kTaskMgrScriptClassName, kTaskMgrScriptMethods, nullptr},
    {kTaskBasicScriptClassName, kTaskBasicScriptMethods, nullptr},
    {kTaskScriptClassName, kTaskScriptMethods, nullptr},
    {kTaskExtraScriptClassName, kTaskExtraScriptMethods, nullptr},
    {kTaskPropertyListScriptClassName, kTaskPropertyListScriptMethods, nullptr},
    {kProxyInfoScriptClassName, kProxyInfoScriptMethods, nullptr},
    {kP2spTaskScriptClassName, kP2spTaskScriptMethods, kTaskScriptClassName},
    {kP2spTaskExtraScriptClassName, kP2spTaskExtraScriptMethods, kTaskExtraScriptClassName},
    {kEnumTaskScriptClassName, kEnumTaskScriptMethods, nullptr},
    {kTaskFileOperatorScriptClassName, kTaskFileOperatorScriptMethods, nullptr},
    {kTaskStatusDetailScriptClassName, kTaskStatusDetailScriptMethods, nullptr},
    {kP2spTaskStatusDetailScriptClassName, kP2spTaskStatusDetailScriptMethods,
     kTaskStatusDetailScriptClassName},
    {kCategoryMgrScriptClassName, kCategoryMgrScriptMethods, nullptr},
    {kCategoryScriptClassName, kCategoryScriptMethods, nullptr},
    {kCategoryViewScriptClassName, kCategoryViewScriptMethods, nullptr},
    {kEnumCategoryScriptClassName, kEnumCategoryScriptMethods, nullptr},
    {kEnumCategoryViewScriptClassName, kEnumCategoryViewScriptMethods, nullptr},
    {kCategoryMovingFileTaskInserterScriptClassName, kCategoryMovingFileTaskInserterScriptMethods,
     nullptr},
    {kBtTaskScriptClassName, kBtTaskScriptMethods, kTaskScriptClassName},
    {kBtTaskExtraScriptClassName, kBtTaskExtraScriptMethods, kTaskExtraScriptClassName},
    {kBtTaskImporterScriptClassName, kBtTaskImporterScriptMethods, nullptr},
    {kBtTaskImporterResultScriptClassName, kBtTaskImporterResultScriptMethods, nullptr},
    {kBtFileScriptClassName, kBtFileScriptMethods, nullptr},
    {kBtMagnetDownloaderScriptClassName, kBtMagnetDownloaderScriptMethods, nullptr},
    {kEmuleTaskScriptClassName, kEmuleTaskScriptMethods, kTaskScriptClassName},
    {kEmuleTaskExtraScriptClassName, kEmuleTaskExtraScriptMethods, kTaskExtraScriptClassName},
    {kEmuleTaskImporterScriptClassName, kEmuleTaskImporterScriptMethods, nullptr},
    {kEmuleTaskImporterResultScriptClassName, kEmuleTaskImporterResultScriptMethods, nullptr},
    {kEmuleTaskStatusDetailScriptClassName, kEmuleTaskStatusDetailScriptMethods,
     kTaskStatusDetailScriptClassName},
    {kFileInfoScriptClassName, kFileInfoScriptMethods, nullptr},
    {kFileInfoListScriptClassName, kFileInfoListScriptMethods, nullptr},
    {kBtSeedFileInfoScriptClassName, kBtSeedFileInfoScriptMethods, nullptr},
    {kBtTaskStatusDetailScriptClassName, kBtTaskStatusDetailScriptMethods,
     kTaskStatusDetailScriptClassName},
    {kBtSeedFileParserScriptClassName, kBtSeedFileParserScriptMethods, nullptr},
    {kEd2kUrlInfoScriptClassName, kEd2kUrlInfoScriptMethods, nullptr},
    {kStorageTransactionScriptClassName, kStorageTransactionScriptMethods, nullptr},
    {kProxyInfoSettingScriptClassName, kProxyInfoSettingScriptMethods, kProxyInfoScriptClassName},
    {kProxyVerifierScriptClassName, kProxyVerifierScriptMethods, nullptr},
    {kTaskChannelInfoScriptClassName, kTaskChannelInfoScriptMethods, nullptr},
    {kVipResourceInfoListScriptClassName, kVipResourceInfoListScriptMethods, nullptr},
    {kVipResourceInfoScriptClassName, kVipResourceInfoScriptMethods, nullptr},
    {kCategoryViewSubsetFilterScriptClassName, kCategoryViewSubsetFilterScriptMethods, nullptr},
    {kFileExistenceCheckerScriptClassName, kFileExistenceCheckerScriptMethods, nullptr},
    {kCategoryViewTaskGroupScriptClassName, kCategoryViewTaskGroupScriptMethods, nullptr},
    {kTaskChannelDetailScriptClassName, kTaskChannelDetailScriptMethods, nullptr},
    {kBatchFileAsyncOperatorScriptClassName, kBatchFileAsyncOperatorScriptMethods, nullptr},
    {kVipPeerInfoSettingScriptClassName, kVipPeerInfoSettingScriptMethods,
     kVipPeerInfoScriptClassName},
    {kVipPeerInfoScriptClassName, kVipPeerInfoScriptMethods, nullptr},
    {kVipServerInfoSettingScriptClassName, kVipServerInfoSettingScriptMethods,
     kVipServerInfoScriptClassName},
    {kVipServerInfoScriptClassName, kVipServerInfoScriptMethods, nullptr},
    {kCategoryViewSubsetFilter2ScriptClassName, kCategoryViewSubsetFilter2ScriptMethods, nullptr},
    {kCategoryViewDescriptionScriptClassName, kCategoryViewDescriptionScriptMethods, nullptr},
    {kBatchCallbackTrackerScriptClassName, kBatchCallbackTrackerScriptMethods, nullptr},
    {kResourceStatusDetailScriptClassName, kResourceStatusDetailScriptMethods, nullptr},
};
// Adding or removing a row stops the build until this count is changed with it, so a class cannot
// drop out of the table unnoticed.
static_assert(std::size(kScriptClasses) == 61);

// The real runtime functions, used by the one-argument RegisterScriptEnvironment; the other
// overload takes its calls from the caller.
constexpr ScriptRegistrationCalls kRuntimeCalls{ZKLRT_RegisterGlobalObj, ZKLRT_RegisterClass};

// Asks the entry for the class factory, then has the factory write the kernel straight into the
// holder. It reports nothing: a failure at any step shows up later as a null Kernel(), which
// GetTorvaneForCaller checks. The factory reference is dropped on return.
void MakeKernel(CTorvaneScriptHolder* holder) {
    if (!g_classObjectEntry) return;
    os::ComPtr<os::IClassFactory> factory;
    // Both tests are needed before the factory is used: the call may fail, or succeed and still
    // leave the pointer null.
    if (FAILED(g_classObjectEntry(&kTorvaneClassId, &os::IClassFactory::kIid, factory.PutVoid())) ||
        !factory)
        return;
    (void)factory->CreateInstance(nullptr, ITorvane::kIid, holder->KernelOut());
}

}  // namespace

// Only stores the pointer. Once a holder exists, a new entry has no effect, because MakeKernel is
// not run again.
void SetKernelClassObjectEntry(os::DllGetClassObjectFn entry) { g_classObjectEntry = entry; }

void* GetTorvaneScriptObject(void*) {
    // Tests the holder and not its kernel, so a holder whose kernel failed is returned as it is.
    if (g_holder) return g_holder;
    // Assigned before MakeKernel runs, so a call that comes back here during kernel creation finds
    // this holder instead of making a second one. If the allocation fails, the pointer stays null
    // and the next call tries again.
    g_holder = new (std::nothrow) CTorvaneScriptHolder();
    if (g_holder) MakeKernel(g_holder);
    return g_holder;
}

int32_t RegisterScriptEnvironment(lua_State* env) {
    return RegisterScriptEnvironment(env, kRuntimeCalls);
}

int32_t RegisterScriptEnvironment(lua_State* env, const ScriptRegistrationCalls& calls) {
    // The result is 1 here too, so it does not tell a caller whether anything was registered.
    if (!env) return 1;
    (void)calls.registerGlobalObject(env, {GetTorvaneScriptObject, 0, kTorvaneScriptObjectName,
                                           kTorvaneScriptClassName, kTorvaneScriptMethods, 0});
    // Each call's result is dropped, so one class that fails to register does not keep the rows
    // after it from being tried.
    for (const ScriptClassRow& row : kScriptClasses)
        (void)calls.registerClass(env, row.name, row.methods, row.parent, 0);
    return 1;
}

int32_t GetTorvaneForCaller(ITorvane** ppKernel) {
    // Checked before the holder is asked for, so a call with nowhere to put the result does not
    // trigger creation of the kernel.
    if (!ppKernel) return 0;
    *ppKernel = nullptr;
    // The cast back from void* relies on GetTorvaneScriptObject returning exactly a
    // CTorvaneScriptHolder pointer. This call may be the one that makes the holder, if no script
    // has used the global object yet.
    auto* holder = static_cast<CTorvaneScriptHolder*>(GetTorvaneScriptObject(nullptr));
    if (!holder || !holder->Kernel()) return 0;
    *ppKernel = os::ComPtr<ITorvane>(holder->Kernel()).Detach();
    // The temporary ComPtr added a reference and Detach gave it up without releasing it, so the
    // caller owns one reference and the holder keeps its own.
    return 1;
}

}  // namespace ZkTorvane
