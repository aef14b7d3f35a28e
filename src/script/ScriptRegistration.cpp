#include "script/ScriptRegistration.h"

#include <iterator>
#include <new>

#include "script/ScriptClassTables.h"
#include "script/TaskMgrScriptMethods.h"
#include "script/TaskScriptMethods.h"
#include "script/TorvaneScriptHolder.h"
#include "script/TorvaneScriptMethods.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

namespace {

os::DllGetClassObjectFn g_classObjectEntry = nullptr;
CTorvaneScriptHolder* g_holder = nullptr;

// One script class to register: its name, its method table and its parent's
// name (null for none).
struct ScriptClassRow {
    const char* name;
    const ZKLRT_Method* methods;
    const char* parent;
};

constexpr const ZKLRT_Method* kPlain = kPlainClassPlaceholderMethods;
constexpr const ZKLRT_Method* kHolder = kHolderClassPlaceholderMethods;

// Every script class, in registration order.
constexpr ScriptClassRow kScriptClasses[] = {
    {kP2spDownloadHelperScriptClassName, kPlain, nullptr},
    {kBtDownloadHelperScriptClassName, kPlain, nullptr},
    {kEmuleDownloadHelperScriptClassName, kPlain, nullptr},
    {kUrlInfoScriptClassName, kPlain, nullptr},
    {kP2spTaskImporterScriptClassName, kPlain, nullptr},
    {kP2spTaskImporterResultScriptClassName, kPlain, nullptr},
    {kUrlInfoSettingScriptClassName, kUrlInfoSettingPlaceholderMethods, kUrlInfoScriptClassName},
    {kTaskMgrScriptClassName, kTaskMgrScriptMethods, nullptr},
    {kTaskBasicScriptClassName, kTaskBasicScriptMethods, nullptr},
    {kTaskScriptClassName, kTaskScriptMethods, nullptr},
    {kTaskExtraScriptClassName, kTaskExtraPlaceholderMethods, nullptr},
    {kTaskPropertyListScriptClassName, kPlain, nullptr},
    {kProxyInfoScriptClassName, kProxyInfoPlaceholderMethods, nullptr},
    {kP2spTaskScriptClassName, kP2spTaskScriptMethods, kTaskScriptClassName},
    {kP2spTaskExtraScriptClassName, kP2spTaskExtraPlaceholderMethods, kTaskExtraScriptClassName},
    {kEnumTaskScriptClassName, kHolder, nullptr},
    {kTaskFileOperatorScriptClassName, kPlain, nullptr},
    {kTaskStatusDetailScriptClassName, kTaskStatusDetailScriptMethods, nullptr},
    {kP2spTaskStatusDetailScriptClassName, kP2spTaskStatusDetailScriptMethods,
     kTaskStatusDetailScriptClassName},
    {kCategoryMgrScriptClassName, kEventHolderClassPlaceholderMethods, nullptr},
    {kCategoryScriptClassName, kPlain, nullptr},
    {kCategoryViewScriptClassName, kPlain, nullptr},
    {kEnumCategoryScriptClassName, kHolder, nullptr},
    {kEnumCategoryViewScriptClassName, kHolder, nullptr},
    {kCategoryMovingFileTaskInserterScriptClassName, kPlain, nullptr},
    {kBtTaskScriptClassName, kBtTaskPlaceholderMethods, kTaskScriptClassName},
    {kBtTaskExtraScriptClassName, kBtTaskExtraPlaceholderMethods, kTaskExtraScriptClassName},
    {kBtTaskImporterScriptClassName, kPlain, nullptr},
    {kBtTaskImporterResultScriptClassName, kPlain, nullptr},
    {kBtFileScriptClassName, kPlain, nullptr},
    {kBtMagnetDownloaderScriptClassName, kPlain, nullptr},
    {kEmuleTaskScriptClassName, kEmuleTaskPlaceholderMethods, kTaskScriptClassName},
    {kEmuleTaskExtraScriptClassName, kEmuleTaskExtraPlaceholderMethods, kTaskExtraScriptClassName},
    {kEmuleTaskImporterScriptClassName, kPlain, nullptr},
    {kEmuleTaskImporterResultScriptClassName, kPlain, nullptr},
    {kEmuleTaskStatusDetailScriptClassName, kEmuleTaskStatusDetailPlaceholderMethods,
     kTaskStatusDetailScriptClassName},
    {kFileInfoScriptClassName, kPlain, nullptr},
    {kFileInfoListScriptClassName, kPlain, nullptr},
    {kBtSeedFileInfoScriptClassName, kPlain, nullptr},
    {kBtTaskStatusDetailScriptClassName, kBtTaskStatusDetailPlaceholderMethods,
     kTaskStatusDetailScriptClassName},
    {kBtSeedFileParserScriptClassName, kPlain, nullptr},
    {kEd2kUrlInfoScriptClassName, kPlain, nullptr},
    {kStorageTransactionScriptClassName, kPlain, nullptr},
    {kProxyInfoSettingScriptClassName, kProxyInfoSettingPlaceholderMethods,
     kProxyInfoScriptClassName},
    {kProxyVerifierScriptClassName, kPlain, nullptr},
    {kTaskChannelInfoScriptClassName, kPlain, nullptr},
    {kVipResourceInfoListScriptClassName, kPlain, nullptr},
    {kVipResourceInfoScriptClassName, kPlain, nullptr},
    {kCategoryViewSubsetFilterScriptClassName, kHolder, nullptr},
    {kFileExistenceCheckerScriptClassName, kPlain, nullptr},
    {kCategoryViewTaskGroupScriptClassName, kPlain, nullptr},
    {kTaskChannelDetailScriptClassName, kPlain, nullptr},
    {kBatchFileAsyncOperatorScriptClassName, kPlain, nullptr},
    {kVipPeerInfoSettingScriptClassName, kVipPeerInfoSettingPlaceholderMethods,
     kVipPeerInfoScriptClassName},
    {kVipPeerInfoScriptClassName, kVipPeerInfoPlaceholderMethods, nullptr},
    {kVipServerInfoSettingScriptClassName, kVipServerInfoSettingPlaceholderMethods,
     kVipServerInfoScriptClassName},
    {kVipServerInfoScriptClassName, kVipServerInfoPlaceholderMethods, nullptr},
    {kCategoryViewSubsetFilter2ScriptClassName, kHolder, nullptr},
    {kCategoryViewDescriptionScriptClassName, kPlain, nullptr},
    {kBatchCallbackTrackerScriptClassName, kPlain, nullptr},
    {kResourceStatusDetailScriptClassName, kPlain, nullptr},
};
static_assert(std::size(kScriptClasses) == 61);

constexpr ScriptRegistrationCalls kRuntimeCalls{ZKLRT_RegisterGlobalObj, ZKLRT_RegisterClass};

void MakeKernel(CTorvaneScriptHolder* holder) {
    if (!g_classObjectEntry) return;
    os::ComPtr<os::IClassFactory> factory;
    if (FAILED(g_classObjectEntry(&kTorvaneClassId, &os::IClassFactory::kIid, factory.PutVoid())) ||
        !factory)
        return;
    (void)factory->CreateInstance(nullptr, ITorvane::kIid, holder->KernelOut());
}

}  // namespace

void SetKernelClassObjectEntry(os::DllGetClassObjectFn entry) { g_classObjectEntry = entry; }

void* GetTorvaneScriptObject(void*) {
    if (g_holder) return g_holder;
    g_holder = new (std::nothrow) CTorvaneScriptHolder();
    if (g_holder) MakeKernel(g_holder);
    return g_holder;
}

int32_t RegisterScriptEnvironment(lua_State* env) {
    return RegisterScriptEnvironment(env, kRuntimeCalls);
}

int32_t RegisterScriptEnvironment(lua_State* env, const ScriptRegistrationCalls& calls) {
    if (!env) return 1;
    (void)calls.registerGlobalObject(env, {GetTorvaneScriptObject, 0, kTorvaneScriptObjectName,
                                           kTorvaneScriptClassName, kTorvaneScriptMethods, 0});
    for (const ScriptClassRow& row : kScriptClasses)
        (void)calls.registerClass(env, row.name, row.methods, row.parent, 0);
    return 1;
}

int32_t GetTorvaneForCaller(ITorvane** ppKernel) {
    if (!ppKernel) return 0;
    *ppKernel = nullptr;
    auto* holder = static_cast<CTorvaneScriptHolder*>(GetTorvaneScriptObject(nullptr));
    if (!holder || !holder->Kernel()) return 0;
    *ppKernel = os::ComPtr<ITorvane>(holder->Kernel()).Detach();
    return 1;
}

}  // namespace ZkTorvane
