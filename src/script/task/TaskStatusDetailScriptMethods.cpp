/*
 * Gives scripts the status detail of a task, in a base class with the common getters and a P2SP
 * class with its own. The base methods accept any descendant and return nothing for other values;
 * the P2SP methods demand exactly their class and raise an error otherwise. A script gets from one
 * to the other with GetDerivedObject and back with GetBasedObject, each time over the same object.
 * Every method pushes the result code before its value.
 */
#include <array>

#include "family/bt/BtTaskStatusDetailInterfaces.h"
#include "family/emule/EmuleTaskStatusDetailInterfaces.h"
#include "family/p2sp/P2spTaskStatusDetailInterfaces.h"
#include "platform/com/Com.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "script/task/TaskScriptMethods.h"
#include "task/model/Task.h"
#include "task/model/TaskStatusDetail.h"

namespace ZkTorvane {

namespace {

// Both detail classes use the holder form, so pushing, reading and collecting have to agree on it.
constexpr auto kHolder = ScriptForm::Holder;

// The detail of argument 1 when it is a TaskStatusDetail or a descendant.
ITaskStatusDetail* ToDetail(lua_State* L) {
    // A plain cast, not a query: whoever stores a detail must store its ITaskStatusDetail pointer.
    return static_cast<ITaskStatusDetail*>(
        HolderObjectOf(ToScriptObject(L, 1, kTaskStatusDetailScriptClassName)));
}

template <class T>
void PushDetailValue(lua_State* L, T value) {
    // Chosen at compile time by the size of the type. A 64-bit value such as 1099511627776 keeps
    // all its bits, where the other branch would cut it to 0; a 32-bit value is pushed as signed,
    // so 0xFFFFFFFF becomes -1.
    if constexpr (sizeof(T) == sizeof(uint64_t))
        PushScriptUInt64(L, value);
    else
        lua_pushinteger(L, static_cast<int32_t>(value));
}

// The value type has to match the method's out parameter exactly, as a pointer to uint32_t does
// not convert to one to uint64_t; a wrong pairing in the table fails to compile.
template <class T, auto Method>
int DetailValue(lua_State* L) {
    ITaskStatusDetail* detail = ToDetail(L);
    if (!detail) return 0;
    // Starts at 0, so a getter that fails without writing gives its code and 0.
    T value = 0;
    PushResultCode(L, (detail->*Method)(&value));
    PushDetailValue(L, value);
    return 2;
}

int DetailIsFileCreated(lua_State* L) {
    ITaskStatusDetail* detail = ToDetail(L);
    if (!detail) return 0;
    // The answer is the code itself, 0 for S_OK and 1 for S_FALSE, and no boolean follows.
    PushResultCode(L, detail->IsFileCreated());
    return 1;
}

int DetailGetTask(lua_State* L) {
    ITaskStatusDetail* detail = ToDetail(L);
    if (!detail) return 0;
    os::ComPtr<ITask> task;
    const HRESULT hr = detail->GetTask(task.Put());
    // The task comes under the base Task class whatever its family. When it is not loaded, the
    // script gets the code alone.
    return PushCodeAndObject<kHolder>(L, hr, task.Get(), kTaskScriptClassName);
}

// Tried from the top, the first interface that the object answers giving the class name.
constexpr std::array kDetailFamilies{
    DerivedScriptClass{&IP2spTaskStatusDetail::kIid, kP2spTaskStatusDetailScriptClassName},
    DerivedScriptClass{&IBtTaskStatusDetail::kIid, kBtTaskStatusDetailScriptClassName},
    DerivedScriptClass{&IEmuleTaskStatusDetail::kIid, kEmuleTaskStatusDetailScriptClassName},
};

// P2spTaskStatusDetail: argument 1 of exactly its class, queried for its
// family interface on each call (no results when it does not answer).
os::ComPtr<IP2spTaskStatusDetail> CheckP2spDetail(lua_State* L) {
    void* value = CheckScriptUserdata(L, 1, kP2spTaskStatusDetailScriptClassName);
    os::ComPtr<IP2spTaskStatusDetail> detail;
    // The class name alone does not prove the interface, so the object is asked as well. The
    // result can be ignored because the pointer stays null on failure, and the callers then return
    // no values.
    if (os::IUnknown* held = HolderObjectOf(*static_cast<void**>(value)))
        (void)held->QueryInterface(IP2spTaskStatusDetail::kIid, detail.PutVoid());
    return detail;
}

template <auto Method>
int P2spDetailCode(lua_State* L) {
    // The returned pointer holds a reference for the length of the call, so the detail stays alive
    // while its method runs.
    os::ComPtr<IP2spTaskStatusDetail> detail = CheckP2spDetail(L);
    if (!detail) return 0;
    PushResultCode(L, (detail.Get()->*Method)());
    return 1;
}

template <auto Method>
int P2spDetailCount(lua_State* L) {
    os::ComPtr<IP2spTaskStatusDetail> detail = CheckP2spDetail(L);
    if (!detail) return 0;
    // Pushed even when the call fails, as 0 unless the method wrote something else.
    uint32_t count = 0;
    PushResultCode(L, (detail.Get()->*Method)(&count));
    lua_pushinteger(L, static_cast<int32_t>(count));
    return 2;
}

using D = ITaskStatusDetailScriptOperations;
using P = IP2spTaskStatusDetail;

}  // namespace

// Also serves values of the descendant classes, which is why ToDetail accepts them. The null entry
// ends the table and must stay last.
const ZKLRT_Method kTaskStatusDetailScriptMethods[] = {
    {"__gc", CollectScriptObject<kHolder>, 0},
    {"GetDerivedObject",
     GetDerivedScriptObject<kTaskStatusDetailScriptClassName, kHolder, kDetailFamilies>, 0},
    {"GetTask", DetailGetTask, 0},
    {"GetReceiveSize", DetailValue<uint64_t, &D::GetReceiveSize>, 0},
    {"GetSendSize", DetailValue<uint64_t, &D::GetSendSize>, 0},
    {"GetTotalReceiveValidSize", DetailValue<uint64_t, &D::GetTotalReceiveValidSize>, 0},
    {"GetTotalSendSize", DetailValue<uint64_t, &D::GetTotalSendSize>, 0},
    {"GetDownloadSpeed", DetailValue<uint32_t, &D::GetDownloadSpeed>, 0},
    {"GetUploadSpeed", DetailValue<uint32_t, &D::GetUploadSpeed>, 0},
    {"GetResourceSize", DetailValue<uint64_t, &D::GetResourceSize>, 0},
    {"IsFileCreated", DetailIsFileCreated, 0},
    {"GetDownloadingPeriod", DetailValue<uint64_t, &D::GetDownloadingPeriod>, 0},
    {"GetRemainderPeriod", DetailValue<uint64_t, &D::GetRemainderPeriod>, 0},
    {nullptr, nullptr, 0},
};

// Holds only what P2SP adds. It has no "__gc" and no common getters, because these come from the
// base class's table; GetReceiveSize on a P2SP value runs the base entry.
const ZKLRT_Method kP2spTaskStatusDetailScriptMethods[] = {
    {"GetBasedObject",
     GetBasedScriptObject<kP2spTaskStatusDetailScriptClassName, kTaskStatusDetailScriptClassName,
                          kHolder>,
     0},
    {"IsOriginResourceUsed", P2spDetailCode<&P::IsOriginResourceUsed>, 0},
    {"IsOriginResourceSupportRange", P2spDetailCode<&P::IsOriginResourceSupportRange>, 0},
    {"GetUsingResourceCount", P2spDetailCount<&P::GetUsingResourceCount>, 0},
    {"GetAdditionalResourceCount", P2spDetailCount<&P::GetAdditionalResourceCount>, 0},
    {"GetTotalResourceCount", P2spDetailCount<&P::GetTotalResourceCount>, 0},
    {"GetServerResourceCount", P2spDetailCount<&P::GetServerResourceCount>, 0},
    {"IsCidReceived", P2spDetailCode<&P::IsCidReceived>, 0},
    {"IsGcidReceived", P2spDetailCode<&P::IsGcidReceived>, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
