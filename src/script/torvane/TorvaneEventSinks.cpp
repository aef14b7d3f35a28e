/*
 * Supplies what the sinks in the header leave open: the push of the global object that goes first
 * in their script calls, and the tables that tie event numbers to event names. A sink hands its
 * table to the base class on construction and later raises by number, so the numbers here must
 * match those its event methods pass.
 */
#include "script/torvane/TorvaneEventSinks.h"

#include "script/torvane/TorvaneScriptHolder.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

void PushTorvaneScriptObject(lua_State* L, CTorvaneScriptHolder* holder) {
    // The Raise helpers return a fixed count of pushed values, so a null holder must still fill
    // its place on the stack.
    if (!holder) {
        lua_pushnil(L);
        return;
    }
    ZKLRT_PushZKObject(L, kTorvaneScriptClassName, holder);
}

// FatalError stands at 4 because its method calls RaiseWithInteger(4, flag). The closing entry
// repeats number 0, so only its null name can mark the end.
const EventNameEntry CTorvaneEventsSink::kNames[] = {
    {0, u"Initialized"}, {1, u"Uninitializing"},  {2, u"Uninitialized"}, {3, u"BusyStateChanged"},
    {4, u"FatalError"},  {5, u"PropertyChanged"}, {0, nullptr}};
const EventNameEntry CCrashEventsSink::kNames[] = {
    {0, u"Crashed"}, {1, u"Restarting"}, {2, u"Restarted"}, {3, u"Crashed2"}, {0, nullptr}};
const EventNameEntry CDhtStatusSink::kNames[] = {{0, u"DhtStatusChanged"}, {0, nullptr}};
const EventNameEntry CUpnpStatusSink::kNames[] = {{0, u"UpnpStatusChanged"}, {0, nullptr}};
const EventNameEntry CGlobalDownloadSpeedSink::kNames[] = {{0, u"GlobalDownloadSpeedChanged"},
                                                           {0, nullptr}};
const EventNameEntry CGlobalUploadSpeedSink::kNames[] = {{0, u"GlobalUploadSpeedChanged"},
                                                         {0, nullptr}};
const EventNameEntry CNatedSink::kNames[] = {{0, u"NatedChanged"}, {0, nullptr}};
const EventNameEntry CNetworkQualitySink::kNames[] = {{0, u"NetworkQualityChanged"}, {0, nullptr}};
const EventNameEntry CDownloadBandwidthSink::kNames[] = {{0, u"DownloadBandwidthChanged"},
                                                         {0, nullptr}};
const EventNameEntry CUploadBandwidthSink::kNames[] = {{0, u"UploadBandwidthChanged"},
                                                       {0, nullptr}};
const EventNameEntry CFlowRateSink::kNames[] = {{0, u"FlowRateChanged"}, {0, nullptr}};
const EventNameEntry CBandwidthSink::kNames[] = {{0, u"Changed"}, {0, nullptr}};
const EventNameEntry CSpeedLimitStatusInfoSink::kNames[] = {{0, u"SpeedLimitStatusInfoChanged"},
                                                            {0, nullptr}};

}  // namespace ZkTorvane
