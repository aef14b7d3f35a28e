// The kernel's fourteen listener interfaces, in the order of its event lists. A
// listener answers one or more of them; each operation is one event, raised on
// the interface thread in the order of attachment. What a listener answers is
// ignored. The kernel argument is the kernel's ITorvane face.
#pragma once

#include <cstdint>

#include "kernel/TorvaneInterfaces.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

struct ITorvaneEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("08306F8C-3928-4B69-84CA-93C426840A70");
    virtual HRESULT Initialized(ITorvane* kernel) = 0;
    virtual HRESULT Uninitializing(ITorvane* kernel) = 0;
    virtual HRESULT Uninitialized(ITorvane* kernel) = 0;
    // Keeps its place; nothing raises it.
    virtual HRESULT BusyStateChanged() = 0;
    // flag 0: the task database's schema check failed; 1: another command failed.
    virtual HRESULT FatalError(ITorvane* kernel, uint32_t flag) = 0;
    virtual HRESULT PropertyChanged(ITorvane* kernel, uint32_t property) = 0;

protected:
    ~ITorvaneEvents() = default;
};

struct ICrashEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("DE40F392-CDEA-493C-8618-E359809F4A62");
    virtual HRESULT Crashed(ITorvane* kernel) = 0;
    virtual HRESULT Restarting(ITorvane* kernel) = 0;
    virtual HRESULT Restarted(ITorvane* kernel) = 0;

protected:
    ~ICrashEvents() = default;
};

struct ICrashVetoEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("E57840F4-E2C3-4362-9AFC-33A25DB5388F");
    // Setting *pVeto to 1 asks the kernel not to restart the engine.
    virtual HRESULT Crashed2(ITorvane* kernel, int32_t* pVeto) = 0;

protected:
    ~ICrashVetoEvents() = default;
};

struct IDhtStatusEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("0CEAD2C7-2F38-40A0-A1BB-385E4468C442");
    virtual HRESULT DhtStatusChanged(ITorvane* kernel) = 0;

protected:
    ~IDhtStatusEvents() = default;
};

struct IUpnpStatusEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("58629AD9-EA91-4F15-9A39-AA1D89147F57");
    virtual HRESULT UpnpStatusChanged(ITorvane* kernel) = 0;

protected:
    ~IUpnpStatusEvents() = default;
};

// groups: bit i for each of the seven task groups whose total changed.
struct IGlobalDownloadSpeedEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("575CEB57-0F04-4B9E-9F2C-9FDC9FA6D8DE");
    virtual HRESULT GlobalDownloadSpeedChanged(ITorvane* kernel, uint32_t groups) = 0;

protected:
    ~IGlobalDownloadSpeedEvents() = default;
};

struct IGlobalUploadSpeedEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("6A9A0083-4E72-4576-9A56-D971DA77D30C");
    virtual HRESULT GlobalUploadSpeedChanged(ITorvane* kernel, uint32_t groups) = 0;

protected:
    ~IGlobalUploadSpeedEvents() = default;
};

struct INatedEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("390F8D3F-9D4E-4437-8B51-379AB4B5B19A");
    virtual HRESULT NatedChanged(ITorvane* kernel) = 0;

protected:
    ~INatedEvents() = default;
};

struct INetworkQualityEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("EE2F759A-EBD4-4735-8E64-00D42D29EEF2");
    virtual HRESULT NetworkQualityChanged(ITorvane* kernel) = 0;

protected:
    ~INetworkQualityEvents() = default;
};

struct IDownloadBandwidthEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("A417A855-0825-4B7C-8065-91A35E8BF5C5");
    virtual HRESULT DownloadBandwidthChanged(ITorvane* kernel) = 0;

protected:
    ~IDownloadBandwidthEvents() = default;
};

struct IUploadBandwidthEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("11F1CE40-7859-41F0-96E1-586BEE2341A7");
    virtual HRESULT UploadBandwidthChanged(ITorvane* kernel) = 0;

protected:
    ~IUploadBandwidthEvents() = default;
};

struct IFlowRateEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("55FC9376-0056-49E5-AEBF-69BB011FB3D3");
    virtual HRESULT FlowRateChanged(ITorvane* kernel, uint32_t flags) = 0;

protected:
    ~IFlowRateEvents() = default;
};

struct IBandwidthEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("86A74C96-1983-4095-9E2A-C564BFDC3B94");
    virtual HRESULT Changed(ITorvane* kernel, uint32_t flags) = 0;

protected:
    ~IBandwidthEvents() = default;
};

struct ISpeedLimitStatusInfoEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("E80F0B85-B3B2-4702-A8F8-5120707BCB57");
    virtual HRESULT SpeedLimitStatusInfoChanged(ITorvane* kernel) = 0;

protected:
    ~ISpeedLimitStatusInfoEvents() = default;
};

}  // namespace ZkTorvane
