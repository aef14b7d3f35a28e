// The object behind the global object "Mabrin.Torvane.Torvane": the kernel's
// main face (null when the kernel could not be made), the TaskMgr and
// CategoryMgr holders and the thirteen event sinks scripts attach listeners to. One per process,
// made by the global object's getter and never freed. Interface thread, asserted.
#pragma once

#include <memory>

#include "kernel/TorvaneInterfaces.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "script/category/CategoryMgrScriptHolder.h"
#include "script/runtime/EmbeddedSink.h"
#include "script/taskmgr/TaskMgrScriptHolder.h"
#include "script/torvane/TorvaneEventSinks.h"

namespace ZkTorvane {

inline constexpr char kTorvaneScriptObjectName[] = "Mabrin.Torvane.Torvane";
inline constexpr char kTorvaneScriptClassName[] = "Mabrin.Torvane.Torvane.Class";

class CTorvaneScriptHolder {
public:
    CTorvaneScriptHolder() = default;
    CTorvaneScriptHolder(const CTorvaneScriptHolder&) = delete;
    CTorvaneScriptHolder& operator=(const CTorvaneScriptHolder&) = delete;

    // The script entry points reach the kernel only here, so only on the
    // interface thread.
    ITorvane* Kernel() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_kernel.Get();
    }
    // Where the kernel is made into, once. REQUIRES: no kernel yet.
    void** KernelOut() {
        ZK_ASSERT_THREAD(m_thread);
        return m_kernel.PutVoid();
    }

    // The TaskMgr script holder, made by the first successful GetTaskMgr and
    // kept for the life of the process.
    std::unique_ptr<CTaskMgrScriptHolder> taskMgr;
    // The CategoryMgr script holder, made by the first successful
    // GetCategoryMgr and kept likewise.
    std::unique_ptr<CCategoryMgrScriptHolder> categoryMgr;

    CEmbeddedSink<CTorvaneEventsSink> events{this};
    CEmbeddedSink<CDhtStatusSink> dhtStatus{this};
    CEmbeddedSink<CUpnpStatusSink> upnpStatus{this};
    CEmbeddedSink<CGlobalDownloadSpeedSink> globalDownloadSpeed{this};
    CEmbeddedSink<CGlobalUploadSpeedSink> globalUploadSpeed{this};
    CEmbeddedSink<CNatedSink> nated{this};
    CEmbeddedSink<CNetworkQualitySink> networkQuality{this};
    CEmbeddedSink<CCrashEventsSink> crash{this};
    CEmbeddedSink<CDownloadBandwidthSink> downloadBandwidth{this};
    CEmbeddedSink<CUploadBandwidthSink> uploadBandwidth{this};
    CEmbeddedSink<CFlowRateSink> flowRate{this};
    CEmbeddedSink<CBandwidthSink> bandwidth{this};
    CEmbeddedSink<CSpeedLimitStatusInfoSink> speedLimitStatusInfo{this};

    // visit(sink, its listener face) for each of the thirteen sinks.
    template <class Visit>
    void ForEachSink(Visit visit) {
        ZK_ASSERT_THREAD(m_thread);
        VisitSinks(visit, events, dhtStatus, upnpStatus, globalDownloadSpeed, globalUploadSpeed,
                   nated, networkQuality, crash, downloadBandwidth, uploadBandwidth, flowRate,
                   bandwidth, speedLimitStatusInfo);
    }

private:
    os::ComPtr<ITorvane> m_kernel;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
