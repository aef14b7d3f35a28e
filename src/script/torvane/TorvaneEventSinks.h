// The kernel holder's thirteen event sinks: each turns one group of kernel
// events into calls of the script listeners attached to it, pushing the
// global object first whatever kernel pointer the event carries. Embedded in
// CTorvaneScriptHolder (CEmbeddedSink). Interface thread.
#pragma once

#include <cstdint>

#include "kernel/TorvaneEventsInterfaces.h"
#include "script/runtime/LuaHostCallbackBase.h"

namespace ZkTorvane {

class CTorvaneScriptHolder;

// Pushes the global object: the holder under the global object's class (nil
// for a null holder).
void PushTorvaneScriptObject(lua_State* L, CTorvaneScriptHolder* holder);

// The part every kernel event sink shares: its events raised with the global
// object and the event's value.
class CKernelEventSink : public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    CKernelEventSink(CTorvaneScriptHolder* holder, const EventNameEntry* names)
        : CLuaHostCallbackBase<CScriptListenerSlot>(names), m_holder(holder) {}

protected:
    ~CKernelEventSink() = default;
    HRESULT RaiseWithHolder(uint32_t index) {
        return RaiseEvent(index, [this](lua_State* L) {
            PushTorvaneScriptObject(L, m_holder);
            return 1;
        });
    }
    HRESULT RaiseWithInteger(uint32_t index, uint32_t value) {
        return RaiseEvent(index, [this, value](lua_State* L) {
            PushTorvaneScriptObject(L, m_holder);
            lua_pushinteger(L, static_cast<int32_t>(value));
            return 2;
        });
    }
    HRESULT RaiseWithBoolean(uint32_t index, bool value) {
        return RaiseEvent(index, [this, value](lua_State* L) {
            PushTorvaneScriptObject(L, m_holder);
            lua_pushboolean(L, value);
            return 2;
        });
    }
    HRESULT RaiseForAnswer(uint32_t index, int32_t* pAnswer) {
        return RaiseEvent(
            index,
            [this](lua_State* L) {
                PushTorvaneScriptObject(L, m_holder);
                return 1;
            },
            pAnswer);
    }

private:
    CTorvaneScriptHolder* m_holder;
};

class CTorvaneEventsSink : public ITorvaneEvents, public CKernelEventSink {
public:
    using Interfaces = os::InterfaceMap<ITorvaneEvents>;
    static const EventNameEntry kNames[];
    explicit CTorvaneEventsSink(CTorvaneScriptHolder* holder) : CKernelEventSink(holder, kNames) {}
    HRESULT Initialized(ITorvane*) override { return RaiseWithHolder(0); }
    HRESULT Uninitializing(ITorvane*) override { return RaiseWithHolder(1); }
    HRESULT Uninitialized(ITorvane*) override { return RaiseWithHolder(2); }
    // The kernel raises it with no state; scripts hear it as not busy.
    HRESULT BusyStateChanged() override { return RaiseWithBoolean(3, false); }
    HRESULT FatalError(ITorvane*, uint32_t flag) override { return RaiseWithInteger(4, flag); }
    HRESULT PropertyChanged(ITorvane*, uint32_t id) override { return RaiseWithInteger(5, id); }

protected:
    ~CTorvaneEventsSink() = default;
};

// Crashed2's answer is that of the last listener whose call succeeded (0 when
// none did).
class CCrashEventsSink : public ICrashEvents, public ICrashVetoEvents, public CKernelEventSink {
public:
    using Interfaces = os::InterfaceMap<ICrashEvents, ICrashVetoEvents>;
    static const EventNameEntry kNames[];
    explicit CCrashEventsSink(CTorvaneScriptHolder* holder) : CKernelEventSink(holder, kNames) {}
    HRESULT Crashed(ITorvane*) override { return RaiseWithHolder(0); }
    HRESULT Restarting(ITorvane*) override { return RaiseWithHolder(1); }
    HRESULT Restarted(ITorvane*) override { return RaiseWithHolder(2); }
    HRESULT Crashed2(ITorvane*, int32_t* pVeto) override {
        int32_t answer = 0;
        const HRESULT hr = RaiseForAnswer(3, &answer);
        if (pVeto) *pVeto = answer;
        return hr;
    }

protected:
    ~CCrashEventsSink() = default;
};

// The sinks of one event each: Name, its listener interface, the event, and
// whether it carries a value.
#define ZK_KERNEL_EVENT_SINK(Name, Interface, Event, ...)                                 \
    class Name : public Interface, public CKernelEventSink {                              \
    public:                                                                               \
        using Interfaces = os::InterfaceMap<Interface>;                                   \
        static const EventNameEntry kNames[];                                             \
        explicit Name(CTorvaneScriptHolder* holder) : CKernelEventSink(holder, kNames) {} \
        ZK_KERNEL_EVENT_BODY_##__VA_ARGS__(Event) protected : ~Name() = default;          \
    };
#define ZK_KERNEL_EVENT_BODY_(Event) \
    HRESULT Event(ITorvane*) override { return RaiseWithHolder(0); }
#define ZK_KERNEL_EVENT_BODY_Value(Event) \
    HRESULT Event(ITorvane*, uint32_t value) override { return RaiseWithInteger(0, value); }

ZK_KERNEL_EVENT_SINK(CDhtStatusSink, IDhtStatusEvents, DhtStatusChanged)
ZK_KERNEL_EVENT_SINK(CUpnpStatusSink, IUpnpStatusEvents, UpnpStatusChanged)
ZK_KERNEL_EVENT_SINK(CGlobalDownloadSpeedSink, IGlobalDownloadSpeedEvents,
                     GlobalDownloadSpeedChanged, Value)
ZK_KERNEL_EVENT_SINK(CGlobalUploadSpeedSink, IGlobalUploadSpeedEvents, GlobalUploadSpeedChanged,
                     Value)
ZK_KERNEL_EVENT_SINK(CNatedSink, INatedEvents, NatedChanged)
ZK_KERNEL_EVENT_SINK(CNetworkQualitySink, INetworkQualityEvents, NetworkQualityChanged)
ZK_KERNEL_EVENT_SINK(CDownloadBandwidthSink, IDownloadBandwidthEvents, DownloadBandwidthChanged)
ZK_KERNEL_EVENT_SINK(CUploadBandwidthSink, IUploadBandwidthEvents, UploadBandwidthChanged)
ZK_KERNEL_EVENT_SINK(CFlowRateSink, IFlowRateEvents, FlowRateChanged, Value)
ZK_KERNEL_EVENT_SINK(CBandwidthSink, IBandwidthEvents, Changed, Value)
ZK_KERNEL_EVENT_SINK(CSpeedLimitStatusInfoSink, ISpeedLimitStatusInfoEvents,
                     SpeedLimitStatusInfoChanged)

#undef ZK_KERNEL_EVENT_SINK
#undef ZK_KERNEL_EVENT_BODY_
#undef ZK_KERNEL_EVENT_BODY_Value

}  // namespace ZkTorvane
