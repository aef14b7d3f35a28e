/*
 * Binds the kernel's global script object to C++ functions through one table of names, and
 * implements the entries that rely on state kept between calls. Such a call finds the process-wide
 * holder through argument 1, reads its other arguments and then works on the kernel or on
 * something the holder owns. The two initializers first put surviving sinks back on the event
 * lists. The two manager getters make a script holder on first use and reuse it afterwards, while
 * the attach and detach templates work on sinks embedded in the global holder. When the holder
 * check gives null, the call ends with the one value already pushed.
 */
#include "script/torvane/TorvaneScriptMethods.h"

#include <new>
#include <string>

#include "family/bt/BtDownloadHelperInterfaces.h"
#include "family/emule/EmuleDownloadHelperInterfaces.h"
#include "family/p2sp/P2spDownloadHelperInterfaces.h"
#include "foundation/links/ProxyInfoInterfaces.h"
#include "kernel/BatchCallbackTrackerInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "script/runtime/EventHolderMethods.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptObject.h"
#include "script/runtime/ScriptValues.h"
#include "script/torvane/KernelRequestCallSink.h"
#include "script/torvane/TorvaneMethodShapes.h"
#include "script/torvane/TorvaneOwnMethods.h"
#include "script/torvane/TorvaneScriptHolder.h"
#include "storage/StorageInterfaces.h"
#include "storage/StorageTransaction.h"

namespace ZkTorvane {

namespace {

// The sinks whose listeners outlived a shut-down, back on the kernel's and the
// managers' lists, so that they hear the kernel started again.
void ResubscribeSinks(CTorvaneScriptHolder* holder) {
    // The global object's own sinks listen on the kernel itself, whereas each manager's sinks
    // listen on that manager, hence the separate source passed in each of the three calls.
    ResubscribeHolderSinks(holder->Kernel(), holder);
    // A manager holder exists only after its getter has succeeded once. Until then it has no sinks
    // to put back, and the null test also keeps a start without any managers from dereferencing an
    // empty pointer.
    if (holder->taskMgr) ResubscribeHolderSinks(holder->taskMgr->TaskMgr(), holder->taskMgr.get());
    if (holder->categoryMgr)
        ResubscribeHolderSinks(holder->categoryMgr->CategoryMgr(), holder->categoryMgr.get());
}

// InitializeInitially(folder): the kernel's code alone. The kernel's answer is returned directly,
// without a handler or cookie, unlike InitializeAsync.
int InitializeInitially(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    // The folder is read before the sinks are touched, so an argument error raised here leaves the
    // subscriptions as they were.
    const std::u16string folder = CheckScriptString(L, 2);
    // This has to come before the kernel call: events raised while the kernel starts would
    // otherwise miss listeners kept from an earlier run.
    ResubscribeSinks(holder);
    PushResultCode(L, holder->Kernel()->InitializeInitially(folder.c_str()));
    return 1;
}

// InitializeAsync(flags, handler, cookie): the handler is at 3 and the cookie at 4, since the
// flags take position 2.
int InitializeAsync(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    const uint32_t flags = CheckScriptInt32(L, 2);
    // The sinks go back before the request is made, because the kernel may start raising events as
    // soon as it has accepted it. They are put back even if the request then fails.
    ResubscribeSinks(holder);
    // The completion comes through its own sink for IKernelInitializeCallback, separate from the
    // event sinks put back above, so a script can await this start without attaching any listener.
    return CallKernelAsync<CKernelRequestCallSink<IKernelInitializeCallback>, ITorvane>(
        L, holder, 3, [flags](ITorvane* kernel, os::IUnknown* callback, uint32_t cookie) {
            return kernel->InitializeAsync(flags, callback, cookie);
        });
}

// GetTaskMgr(): the code and the TaskMgr object, the same holder every time.
int GetTaskMgr(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    // Only the first successful call asks the kernel. Later calls skip this block and answer S_OK
    // with the stored holder, so listeners attached through an earlier object are still on the
    // same sinks.
    if (!holder->taskMgr) {
        os::ComPtr<ITaskMgr> taskMgr;
        const HRESULT hr = holder->Kernel()->GetTaskMgr(taskMgr.Put());
        // Success without an object counts as failure too. A failing code reaches the script
        // unchanged, while S_FALSE with a null pointer becomes E_FAIL, so a success code is never
        // given for a missing manager. Nothing is stored on this path, so the next call tries
        // again.
        if (FAILED(hr) || !taskMgr) {
            PushResultCode(L, FAILED(hr) ? hr : E_FAIL);
            return 1;
        }
        // The nothrow form turns an allocation failure into a null pointer, which becomes a result
        // code below instead of a C++ exception passing through the Lua call.
        holder->taskMgr.reset(new (std::nothrow) CTaskMgrScriptHolder(taskMgr.Get()));
        if (!holder->taskMgr) {
            PushResultCode(L, E_OUTOFMEMORY);
            return 1;
        }
    }
    // The code is pushed first, so the script receives it as the first result and the object as
    // the second. It is S_OK even when the kernel's getter gave another success code, which makes
    // first and later calls answer alike.
    PushResultCode(L, S_OK);
    // The script object is given a raw pointer while the unique_ptr keeps ownership. Resetting or
    // replacing taskMgr while scripts still hold such an object would leave them with a freed
    // holder. If the push fails, one result is returned instead of two.
    if (!ZKLRT_PushZKObject(L, kTaskMgrScriptClassName, holder->taskMgr.get())) return 1;
    return 2;
}

// GetCategoryMgr(): the code and the CategoryMgr object, the same holder
// every time.
int GetCategoryMgr(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    // This follows the same steps as GetTaskMgr with a separate cache, so either manager can be
    // fetched first and a failure of one does not affect the other.
    if (!holder->categoryMgr) {
        os::ComPtr<ICategoryMgr> categoryMgr;
        const HRESULT hr = holder->Kernel()->GetCategoryMgr(categoryMgr.Put());
        // Both tests are needed here as well: the first catches a failing code, the second a
        // success that delivered no manager.
        if (FAILED(hr) || !categoryMgr) {
            PushResultCode(L, FAILED(hr) ? hr : E_FAIL);
            return 1;
        }
        holder->categoryMgr.reset(new (std::nothrow) CCategoryMgrScriptHolder(categoryMgr.Get()));
        // The member stays null after a failed allocation, so a later call starts again from the
        // kernel's getter.
        if (!holder->categoryMgr) {
            PushResultCode(L, E_OUTOFMEMORY);
            return 1;
        }
    }
    PushResultCode(L, S_OK);
    // The class name decides which methods the script sees on the pointer, so it must match the
    // holder type that is passed.
    if (!ZKLRT_PushZKObject(L, kCategoryMgrScriptClassName, holder->categoryMgr.get())) return 1;
    return 2;
}

// Sink is a pointer to a CTorvaneScriptHolder member, fixed at compile time. Each event therefore
// gets its own function with the plain signature the table needs, and no lookup by name happens at
// run time.
template <auto Sink>
int AttachSinkEvent(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    // The reference matters: the sink must be the one embedded in the holder, since that object is
    // the one put back on the kernel's list at the next start.
    auto& sink = holder->*Sink;
    // The kernel is the event source, the sink keeps the script's side, and Listener() gives the
    // interface face the kernel calls. The helper also decides how many results the script gets.
    return AttachHolderEvent(L, holder->Kernel(), &sink, sink.Listener());
}

// Detaching must name the same member as attaching. ZK_EVENT_PAIR ensures this by building both
// entries from one argument.
template <auto Sink>
int DetachSinkEvent(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    auto& sink = holder->*Sink;
    // The same source, sink and listener face go in as for attaching, so the helper can undo
    // exactly that subscription.
    return DetachHolderEvent(L, holder->Kernel(), &sink, sink.Listener());
}

// One entry of the shared shapes: the method of the operation of the same name.
#define ZK_KERNEL(Face, Name) \
    { #Name, KernelMethod < &Face::Name>, 0 }

// Makes two table entries from one line by joining string literals: ("NatedEvent", nated) gives
// AttachNatedEvent and DetachNatedEvent, and ("Event", events) gives AttachEvent and DetachEvent.
// Name must therefore be a literal. A new sink needs a member in the holder, a place in its
// ForEachSink and a pair in the table.
#define ZK_EVENT_PAIR(Name, member)                                       \
    {"Attach" Name, AttachSinkEvent<&CTorvaneScriptHolder::member>, 0}, { \
        "Detach" Name, DetachSinkEvent<&CTorvaneScriptHolder::member>, 0  \
    }

}  // namespace

// The names here are what scripts call, so changing one breaks its callers. ZK_KERNEL takes the
// script name from the C++ operation, and renaming that operation renames the script method with
// it. An entry is written out where the two differ, as ParseValdrunPrivateUrl does for
// ParseValdrunPrivateUrlEx, or where a method needs another shape or a class name for the object
// it returns. The table carries no count: the entry with null pointers marks its end and must stay
// last.
const ZKLRT_Method kTorvaneScriptMethods[] = {
    {"InitializeInitially", InitializeInitially, 0},
    {"InitializeAsync", InitializeAsync, 0},
    ZK_KERNEL(ITorvane, Uninitialize),
    ZK_KERNEL(ITorvane, IsBusy),
    ZK_KERNEL(ITorvane, GetInitializationInfo),
    {"GetStoragePath", KernelMethod<&ITorvane::GetStoragePath, OutValues::IfSucceeded>, 0},
    {"GetTaskMgr", GetTaskMgr, 0},
    {"GetP2spDownloadHelper",
     KernelObjectMethod<&ITorvane::GetP2spDownloadHelper, kP2spDownloadHelperScriptClassName>, 0},
    {"GetBtDownloadHelper",
     KernelObjectMethod<&ITorvane::GetBtDownloadHelper, kBtDownloadHelperScriptClassName>, 0},
    {"GetEmuleDownloadHelper",
     KernelObjectMethod<&ITorvane::GetEmuleDownloadHelper, kEmuleDownloadHelperScriptClassName>, 0},
    {"GetCategoryMgr", GetCategoryMgr, 0},
    // Shared shapes, by interface.
    ZK_KERNEL(ITorvane, StartDownloadProcess),
    ZK_KERNEL(ITorvane, IsDhtEnabled),
    ZK_KERNEL(ITorvane, IsUpnpEnabled),
    ZK_KERNEL(ITorvane, IsNated),
    ZK_KERNEL(ITorvane, IsCommonP2sChannelEnabled),
    ZK_KERNEL(ITorvane, IsCommonP2pChannelEnabled),
    ZK_KERNEL(ITorvane, StartBatchOperationJournal),
    ZK_KERNEL(ITorvane, IsBatchOperationJournalStarted),
    ZK_KERNEL(ITorvane, EndBatchOperationJournal),
    ZK_KERNEL(ITorvane, SetProductFlag),
    ZK_KERNEL(ITorvane, SetSpeedLimitMode),
    ZK_KERNEL(ITorvane, SetDownloadSpeedLimit),
    ZK_KERNEL(ITorvane, SetUploadSpeedLimit),
    ZK_KERNEL(ITorvane, SetFileSystemBufferSize),
    ZK_KERNEL(ITorvane, SetFileSystemFlushBufferSize),
    ZK_KERNEL(ITorvane, SetHalfOpenConnectionLimit),
    ZK_KERNEL(ITorvane, SetConnectionLimit),
    ZK_KERNEL(ITorvane, EnableDht),
    ZK_KERNEL(ITorvane, EnableUpnp),
    ZK_KERNEL(ITorvane, EnableCommonP2sChannel),
    ZK_KERNEL(ITorvane, EnableCommonP2pChannel),
    ZK_KERNEL(ITorvane, SetProductVersion),
    ZK_KERNEL(ITorvane, SetPartnerId),
    ZK_KERNEL(ITorvane, SetCurrentLanguage),
    ZK_KERNEL(ITorvane, GetProductFlag),
    ZK_KERNEL(ITorvane, GetDhtStatus),
    ZK_KERNEL(ITorvane, GetUpnpStatus),
    ZK_KERNEL(ITorvane, GetSpeedLimitMode),
    ZK_KERNEL(ITorvane, GetDownloadSpeedLimit),
    // The table has held this name twice, and callers may count on both.
    ZK_KERNEL(ITorvane, GetDownloadSpeedLimit),
    ZK_KERNEL(ITorvane, GetUploadSpeedLimit),
    ZK_KERNEL(ITorvane, GetFileSystemBufferSize),
    ZK_KERNEL(ITorvane, GetFileSystemFlushBufferSize),
    ZK_KERNEL(ITorvane, GetHalfOpenConnectionLimit),
    ZK_KERNEL(ITorvane, GetConnectionLimit),
    ZK_KERNEL(ITorvane, GetNetworkQuality),
    ZK_KERNEL(ITorvane, GetDownloadBandwidth),
    ZK_KERNEL(ITorvane, GetUploadBandwidth),
    ZK_KERNEL(ITorvane, GetProductVersion),
    ZK_KERNEL(ITorvane, GetPartnerId),
    ZK_KERNEL(ITorvane, GetCurrentLanguage),
    ZK_KERNEL(ITorvane2, ClearUploadDataBytes),
    ZK_KERNEL(ITorvane2, SetJumpKey),
    ZK_KERNEL(ITorvane2, DeleteFileInfoFromCidStoreByPath),
    ZK_KERNEL(ITorvane2, GetUploadDataBytes),
    {"GetJumpKey", KernelMethod<&ITorvane2::GetJumpKey, OutValues::IfSucceeded>, 0},
    ZK_KERNEL(ITorvane3, GetDownloadDataBytes),
    ZK_KERNEL(ITorvane4, CancelTemporarySpeedLimitMode),
    ZK_KERNEL(ITorvane6, CancelApplicationSpeedLimit),
    ZK_KERNEL(ITorvane6, SetLanUserCount),
    ZK_KERNEL(ITorvane9, DisableAccelerateForInvalidOrigin),
    ZK_KERNEL(ITorvane10, OnLogin),
    ZK_KERNEL(ITorvane11, IsDcdnEnabled),
    ZK_KERNEL(ITorvane11, IsQueryDcdnResourceEnabled),
    ZK_KERNEL(ITorvane11, GetProtectedProcessCount),
    ZK_KERNEL(ITorvane11, GetProtectProcessRecordCount),
    {"EnableDcdn", KernelSwitchMethod<&ITorvane11::EnableDcdn>, 0},
    {"EnableQueryDcdnResource", KernelSwitchMethod<&ITorvane11::EnableQueryDcdnResource>, 0},
    {"CreateBatchCallbackTracker",
     KernelObjectMethod<&ITorvane::CreateBatchCallbackTracker,
                        kBatchCallbackTrackerScriptClassName>,
     0},
    {"CreateStorageTransaction",
     KernelObjectMethod<&ITorvane::CreateStorageTransaction, kStorageTransactionScriptClassName>,
     0},
    // Own shapes that read and push by their operation's types.
    ZK_KERNEL(ITorvane, GetListenPort),
    {"GetDefaultListenPort", KernelMethod<&ITorvane::GetDefaultListenPort, OutValues::IfSucceeded>,
     0},
    {"GetCommonP2pChannelCredit",
     KernelMethod<&ITorvane::GetCommonP2pChannelCredit, OutValues::IfSucceeded>, 0},
    ZK_KERNEL(ITorvane, GetUserInfo),
    ZK_KERNEL(ITorvane, GetGlobalDownloadSpeed),
    ZK_KERNEL(ITorvane, GetGlobalUploadSpeed),
    ZK_KERNEL(ITorvane, GetTaskTypeFromUrl),
    ZK_KERNEL(ITorvane, GetTaskTypeFromImportingFile),
    ZK_KERNEL(ITorvane, MakeValdrunPrivateUrl),
    {"ParseValdrunPrivateUrl", KernelMethod<&ITorvane8::ParseValdrunPrivateUrlEx>, 0},
    ZK_KERNEL(ITorvane3, IsPipeForbidden),
    ZK_KERNEL(ITorvane3, GetTotalDataFlowRate),
    ZK_KERNEL(ITorvane4, SetTemporarySpeedLimitMode),
    ZK_KERNEL(ITorvane4, GetEpProcessId),
    ZK_KERNEL(ITorvane5, GetBandwidth),
    ZK_KERNEL(ITorvane5, GetTaskTotalDownloadFlowRateInfo),
    ZK_KERNEL(ITorvane5, GetTaskTotalUploadFlowRateInfo),
    ZK_KERNEL(ITorvane6, GetCurrentApplicationSpeedLimit),
    ZK_KERNEL(ITorvane6, GetCriticalApplicationSpeedLimit),
    ZK_KERNEL(ITorvane6, QueryApplicationSpeedLimit),
    ZK_KERNEL(ITorvane6, AddSpeedProtectProcess),
    ZK_KERNEL(ITorvane6, RemoveSpeedProtectProcess),
    ZK_KERNEL(ITorvane7, GetSpeedLimitStatusInfo),
    ZK_KERNEL(ITorvane12, Get3rdSpeedLimitStatus),
    {"GetProtectProcessRecord",
     KernelMethod<&ITorvane11::GetProtectProcessRecord, OutValues::IfSucceeded>, 0},
    // Own shapes.
    {"SetListenPort", torvane_methods::SetListenPort, 0},
    {"GetPeerId", torvane_methods::GetPeerId, 0},
    {"SetUserInfo", torvane_methods::SetUserInfo, 0},
    {"SetStartedTaskLimit", torvane_methods::SetStartedTaskLimit, 0},
    {"GetStartedTaskLimit", torvane_methods::GetStartedTaskLimit, 0},
    {"SetStartedTaskSmartMoveTimeout", torvane_methods::SetStartedTaskSmartMoveTimeout, 0},
    {"GetStartedTaskSmartMoveTimeout", torvane_methods::GetStartedTaskSmartMoveTimeout, 0},
    {"IsValdrunPrivateUrl", torvane_methods::IsValdrunPrivateUrl, 0},
    {"CreateFileExistenceChecker", torvane_methods::CreateFileExistenceChecker, 0},
    {"SaveFileInfoToCidStore", torvane_methods::SaveFileInfoToCidStore, 0},
    {"DeleteFileInfoFromCidStoreByCid", torvane_methods::DeleteFileInfoFromCidStoreByCid, 0},
    {"DeleteFileInfoFromCidStoreByGcid", torvane_methods::DeleteFileInfoFromCidStoreByGcid, 0},
    {"ForbidPipe", torvane_methods::ForbidPipe, 0},
    {"CreateBatchFileAsyncOperator", torvane_methods::CreateBatchFileAsyncOperator, 0},
    {"SetApplicationSpeedLimit", torvane_methods::SetApplicationSpeedLimit, 0},
    {"AddDcdnTask", torvane_methods::AddDcdnTask, 0},
    {"DeleteDcdnTask", torvane_methods::DeleteDcdnTask, 0},
    {"GetFlowRateForTime", torvane_methods::GetFlowRateForTime, 0},
    {"GetUrlFeature", torvane_methods::GetUrlFeature, 0},
    {"IsAccelerateForInvalidOriginDisabled", torvane_methods::IsAccelerateForInvalidOriginDisabled,
     0},
    {"EnableProcessProtect", torvane_methods::EnableProcessProtect, 0},
    {"GetProtectedProcessStatus", torvane_methods::GetProtectedProcessStatus, 0},
    {"GetLocalPeerInfo", torvane_methods::GetLocalPeerInfo, 0},
    // The requests; SetDcdnQuota is SetDcdnQuotaAsync under a second name.
    {"RequestDefaultListenPortAsync", torvane_methods::RequestDefaultListenPortAsync, 0},
    {"RequestCommonP2pChannelCreditAsync", torvane_methods::RequestCommonP2pChannelCreditAsync, 0},
    {"RequestUploadDataBytesAsync", torvane_methods::RequestUploadDataBytesAsync, 0},
    {"RequestDownloadDataBytesAsync", torvane_methods::RequestDownloadDataBytesAsync, 0},
    {"SetDcdnQuotaAsync", torvane_methods::SetDcdnQuotaAsync, 0},
    {"SetDcdnQuota", torvane_methods::SetDcdnQuotaAsync, 0},
    {"RequestProcessProtectStatusAsync", torvane_methods::RequestProcessProtectStatusAsync, 0},
    {"RequestProcessProtectRecordAsync", torvane_methods::RequestProcessProtectRecordAsync, 0},
    {"Request3rdSpeedLimitStatusAsync", torvane_methods::Request3rdSpeedLimitStatusAsync, 0},
    {"RequestLocalPeerInfoAsync", torvane_methods::RequestLocalPeerInfoAsync, 0},
    // Proxies.
    {"CreateProxyInfoSetting",
     KernelObjectMethod<&ITorvane::CreateProxyInfoSetting, kProxyInfoSettingScriptClassName>, 0},
    {"GetHubProxy", KernelObjectMethod<&ITorvane::GetHubProxy, kProxyInfoScriptClassName>, 0},
    {"SetHubProxy", torvane_methods::SetHubProxy, 0},
    {"ReadIeProxy", torvane_methods::ReadIeProxy, 0},
    {"CreateProxyVerifier", torvane_methods::CreateProxyVerifier, 0},
    ZK_EVENT_PAIR("Event", events),
    ZK_EVENT_PAIR("CrashEvent", crash),
    ZK_EVENT_PAIR("DhtStatusEvent", dhtStatus),
    ZK_EVENT_PAIR("UpnpStatusEvent", upnpStatus),
    ZK_EVENT_PAIR("GlobalDownloadSpeedEvent", globalDownloadSpeed),
    ZK_EVENT_PAIR("GlobalUploadSpeedEvent", globalUploadSpeed),
    ZK_EVENT_PAIR("NatedEvent", nated),
    ZK_EVENT_PAIR("NetworkQualityEvent", networkQuality),
    ZK_EVENT_PAIR("DownloadBandwidthEvent", downloadBandwidth),
    ZK_EVENT_PAIR("UploadBandwidthEvent", uploadBandwidth),
    ZK_EVENT_PAIR("FlowRateEvent", flowRate),
    ZK_EVENT_PAIR("BandwidthEvent", bandwidth),
    ZK_EVENT_PAIR("SpeedLimitStatusInfoEvent", speedLimitStatusInfo),
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
