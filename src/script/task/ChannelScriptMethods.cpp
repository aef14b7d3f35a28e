/*
 * Gives scripts the download figures of a task's channels through two method tables, one for the
 * channel information and one for the detail object that TrackChannel returns. Simple getters are
 * FaceGet instances that unwrap argument 1 with Info or Detail; calls with several out values or a
 * further interface are written by hand. Argument 1 is unwrapped before any other argument is
 * read, so a collected object gives no results even when the rest are bad.
 */
#include "platform/com/Com.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "script/task/FaceMethods.h"
#include "script/task/TaskScriptMethods.h"
#include "task/channel/TaskChannelInfoInterfaces.h"
#include "task/model/Task.h"

namespace ZkTorvane {

namespace {

// Info and Detail unwrap with PlainObjectOf, so pushing and collecting these two classes must use
// this same form.
constexpr auto kPlain = ScriptForm::Plain;

// The channel information of argument 1 (the argument error for another
// value); null once collected.
ITaskChannelInfo* Info(lua_State* L) {
    // The class check has to precede the casts, which verify nothing themselves. The userdata's
    // memory starts with an object pointer, hence the read through void**. The result is a raw
    // pointer with no reference added here, so callers use it only within their own call.
    void* value = CheckScriptUserdata(L, 1, kTaskChannelInfoScriptClassName);
    return static_cast<ITaskChannelInfo*>(PlainObjectOf(*static_cast<void**>(value)));
}

ITaskChannelDetail* Detail(lua_State* L) {
    void* value = CheckScriptUserdata(L, 1, kTaskChannelDetailScriptClassName);
    return static_cast<ITaskChannelDetail*>(PlainObjectOf(*static_cast<void**>(value)));
}

// GetBlockItem(index): always four values, zeros for a failed call (an index
// past the list among them).
int GetBlockItem(lua_State* L) {
    ITaskChannelInfo* info = Info(L);
    if (!info) return 0;
    const uint32_t index = CheckScriptInt32(L, 2);
    uint64_t begin = 0;
    uint64_t end = 0;
    uint32_t channel = 0;
    const HRESULT hr = info->GetBlockItem(index, &begin, &end, &channel);
    // A failing call may have written some of the values already; clearing all three keeps partial
    // data from the script.
    if (FAILED(hr)) begin = end = channel = 0;
    PushResultCode(L, hr);
    PushScriptUInt64(L, begin);
    PushScriptUInt64(L, end);
    lua_pushinteger(L, static_cast<int32_t>(channel));
    return 4;
}

// The code, and on success the counters in order.
template <class... Counter>
int PushCounters(lua_State* L, HRESULT hr, Counter... counters) {
    PushResultCode(L, hr);
    // Unlike GetBlockItem, a failure returns the code alone, so the script sees nil for each
    // counter.
    if (FAILED(hr)) return 1;
    (lua_pushinteger(L, static_cast<int32_t>(counters)), ...);
    // The comma fold pushes from left to right, keeping the argument order. The result count
    // includes the code: two counters give 3, five give 6.
    return 1 + static_cast<int>(sizeof...(counters));
}

int GetCommonP2sChannelServerInfo(lua_State* L) {
    ITaskChannelInfo* info = Info(L);
    if (!info) return 0;
    uint32_t first = 0;
    uint32_t second = 0;
    const HRESULT hr = info->GetCommonP2sChannelServerInfo(&first, &second);
    return PushCounters(L, hr, first, second);
}

int GetCommonP2pChannelPeerInfo(lua_State* L) {
    ITaskChannelInfo* info = Info(L);
    if (!info) return 0;
    // Starts at zero, so a counter that a successful call leaves unwritten is pushed as 0.
    uint32_t p[5] = {};
    const HRESULT hr = info->GetCommonP2pChannelPeerInfo(&p[0], &p[1], &p[2], &p[3], &p[4]);
    return PushCounters(L, hr, p[0], p[1], p[2], p[3], p[4]);
}

// TrackChannel(type) on ITaskChannelInfo2: no values when it is not answered.
int TrackChannel(lua_State* L) {
    ITaskChannelInfo* info = Info(L);
    if (!info) return 0;
    os::ComPtr<ITaskChannelInfo2> tracker;
    // The query comes before argument 2 is checked, so an object without the interface returns
    // nothing even for a bad type.
    if (FAILED(info->QueryInterface(ITaskChannelInfo2::kIid, tracker.PutVoid())) || !tracker)
        return 0;
    const uint32_t type = CheckScriptInt32(L, 2);
    os::ComPtr<ITaskChannelDetail> detail;
    const HRESULT hr = tracker->TrackChannel(type, detail.Put());
    return PushCodeAndObject<kPlain>(L, hr, detail.Get(), kTaskChannelDetailScriptClassName);
}

using I = ITaskChannelInfo;
using D = ITaskChannelDetail;

}  // namespace

// A size entry names uint64_t because FaceGet passes a Value* to the getter, and the type must
// match its out parameter; it is then pushed as unsigned. Entries without a type use uint32_t and
// are pushed as signed, so 0x80000000 arrives as -2147483648. GetTask differs from the rest in
// handing out its object in the Holder form.
const ZKLRT_Method kTaskChannelInfoScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetTask", FaceGetObject<Info, &I::GetTask, ITask, ScriptForm::Holder, kTaskScriptClassName>,
     0},
    {"GetBlockCount", FaceGet<Info, &I::GetBlockCount>, 0},
    {"GetBlockItem", GetBlockItem, 0},
    {"GetOriginChannelDownloadSize", FaceGet<Info, &I::GetOriginChannelDownloadSize, uint64_t>, 0},
    {"GetCommonP2pChannelDownloadSize",
     FaceGet<Info, &I::GetCommonP2pChannelDownloadSize, uint64_t>, 0},
    {"GetCommonP2sChannelDownloadSize",
     FaceGet<Info, &I::GetCommonP2sChannelDownloadSize, uint64_t>, 0},
    {"GetOfflineChannelDownloadSize", FaceGet<Info, &I::GetOfflineChannelDownloadSize, uint64_t>,
     0},
    {"GetVipChannelDownloadSize", FaceGet<Info, &I::GetVipChannelDownloadSize, uint64_t>, 0},
    {"GetOriginChannelDownloadSpeed", FaceGet<Info, &I::GetOriginChannelDownloadSpeed>, 0},
    {"GetCommonP2pChannelDownloadSpeed", FaceGet<Info, &I::GetCommonP2pChannelDownloadSpeed>, 0},
    {"GetCommonP2sChannelDownloadSpeed", FaceGet<Info, &I::GetCommonP2sChannelDownloadSpeed>, 0},
    {"GetOfflineChannelDownloadSpeed", FaceGet<Info, &I::GetOfflineChannelDownloadSpeed>, 0},
    {"GetVipChannelDownloadSpeed", FaceGet<Info, &I::GetVipChannelDownloadSpeed>, 0},
    {"GetCommonP2sChannelServerInfo", GetCommonP2sChannelServerInfo, 0},
    {"GetCommonP2pChannelPeerInfo", GetCommonP2pChannelPeerInfo, 0},
    {"TrackChannel", TrackChannel, 0},
    {nullptr, nullptr, 0},
};

// These methods serve the objects TrackChannel pushes in the plain form, which __gc has to match.
const ZKLRT_Method kTaskChannelDetailScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetResourceType", FaceGet<Detail, &D::GetResourceType>, 0},
    {"GetDownloadSize", FaceGet<Detail, &D::GetDownloadSize, uint64_t>, 0},
    {"GetDownloadSpeed", FaceGet<Detail, &D::GetDownloadSpeed>, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
