#include "script/torvane/TorvaneScriptMethods.h"

#include <new>
#include <string>

#include "family/bt/BtDownloadHelperInterfaces.h"
#include "family/emule/EmuleDownloadHelperInterfaces.h"
#include "family/p2sp/P2spDownloadHelperInterfaces.h"
#include "foundation/links/ProxyInfoInterfaces.h"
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

namespace ZkTorvane {

namespace {

// The sinks whose listeners outlived a shut-down, back on the kernel's and the
// task manager's lists, so that they hear the kernel started again.
void ResubscribeSinks(CTorvaneScriptHolder* holder) {
    ResubscribeHolderSinks(holder->Kernel(), holder);
    if (holder->taskMgr) ResubscribeHolderSinks(holder->taskMgr->TaskMgr(), holder->taskMgr.get());
}

int InitializeInitially(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    const std::u16string folder = CheckScriptString(L, 2);
    ResubscribeSinks(holder);
    PushResultCode(L, holder->Kernel()->InitializeInitially(folder.c_str()));
    return 1;
}

int InitializeAsync(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    const uint32_t flags = CheckScriptInt32(L, 2);
    ResubscribeSinks(holder);
    if (lua_type(L, 3) <= LUA_TNIL) {
        PushResultCode(L, holder->Kernel()->InitializeAsync(flags, nullptr, 0));
        return 1;
    }
    using Sink = CKernelRequestCallSink<IKernelInitializeCallback>;
    os::ComPtr<Sink> sink = os::ComObject<Sink>::Create(holder);
    if (!sink) {
        PushResultCode(L, E_OUTOFMEMORY);
        return 1;
    }
    if (!sink->BindScriptHandler(L, 3)) return 0;
    const uint32_t cookie = CheckScriptInt32(L, 4);
    PushResultCode(L, holder->Kernel()->InitializeAsync(
                          flags, static_cast<IKernelInitializeCallback*>(sink.Get()), cookie));
    return 1;
}

int Uninitialize(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    PushResultCode(L, holder->Kernel()->Uninitialize());
    return 1;
}

int IsBusy(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    PushResultCode(L, holder->Kernel()->IsBusy());
    return 1;
}

int GetInitializationInfo(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    uint32_t flags = 0;
    PushResultCode(L, holder->Kernel()->GetInitializationInfo(&flags));
    lua_pushinteger(L, static_cast<int32_t>(flags));
    return 2;
}

int GetStoragePath(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::BSTR path = nullptr;
    const HRESULT hr = holder->Kernel()->GetStoragePath(&path);
    PushResultCode(L, hr);
    if (SUCCEEDED(hr)) PushScriptBstr(L, path);
    os::SysFreeString(path);
    return SUCCEEDED(hr) ? 2 : 1;
}

// GetTaskMgr(): the code and the TaskMgr object, the same holder every time.
int GetTaskMgr(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    if (!holder->taskMgr) {
        os::ComPtr<ITaskMgr> taskMgr;
        const HRESULT hr = holder->Kernel()->GetTaskMgr(taskMgr.Put());
        if (FAILED(hr) || !taskMgr) {
            PushResultCode(L, FAILED(hr) ? hr : E_FAIL);
            return 1;
        }
        holder->taskMgr.reset(new (std::nothrow) CTaskMgrScriptHolder(taskMgr.Get()));
        if (!holder->taskMgr) {
            PushResultCode(L, E_OUTOFMEMORY);
            return 1;
        }
    }
    PushResultCode(L, S_OK);
    if (!ZKLRT_PushZKObject(L, kTaskMgrScriptClassName, holder->taskMgr.get())) return 1;
    return 2;
}

template <auto Sink>
int AttachSinkEvent(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    auto& sink = holder->*Sink;
    return AttachHolderEvent(L, holder->Kernel(), &sink, sink.Listener());
}

template <auto Sink>
int DetachSinkEvent(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    auto& sink = holder->*Sink;
    return DetachHolderEvent(L, holder->Kernel(), &sink, sink.Listener());
}

#define ZK_EVENT_PAIR(Name, member)                                       \
    {"Attach" Name, AttachSinkEvent<&CTorvaneScriptHolder::member>, 0}, { \
        "Detach" Name, DetachSinkEvent<&CTorvaneScriptHolder::member>, 0  \
    }

}  // namespace

const ZKLRT_Method kTorvaneScriptMethods[] = {
    {"InitializeInitially", InitializeInitially, 0},
    {"InitializeAsync", InitializeAsync, 0},
    {"Uninitialize", Uninitialize, 0},
    {"IsBusy", IsBusy, 0},
    {"GetInitializationInfo", GetInitializationInfo, 0},
    {"GetStoragePath", GetStoragePath, 0},
    {"GetTaskMgr", GetTaskMgr, 0},
    {"GetP2spDownloadHelper",
     KernelObjectMethod<&ITorvane::GetP2spDownloadHelper, kP2spDownloadHelperScriptClassName>, 0},
    {"GetBtDownloadHelper",
     KernelObjectMethod<&ITorvane::GetBtDownloadHelper, kBtDownloadHelperScriptClassName>, 0},
    {"GetEmuleDownloadHelper",
     KernelObjectMethod<&ITorvane::GetEmuleDownloadHelper, kEmuleDownloadHelperScriptClassName>, 0},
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
