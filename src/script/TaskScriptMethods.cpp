/*
 * Carries Lua calls on TaskBasic, Task and TaskStatusDetail values over to the COM objects behind
 * them and brings the results back. A typical function takes its object from argument 1, returns
 * nothing when there is none, makes one call, then pushes the result code followed by any out
 * values. Operations of the same shape share a template that takes the member function as its
 * parameter, and the asynchronous ones go through CallAsync, which wraps a Lua handler in a
 * callback sink. TaskBasic values use the plain form and the others the holder form, so reading,
 * pushing and collecting must agree on the form of each class.
 */
#include "script/TaskScriptMethods.h"

#include <string>

#include "family/p2sp/P2spTaskInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"
#include "script/TaskCallSinks.h"
#include "task/model/Task.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/model/TaskStatusDetail.h"

namespace ZkTorvane {

// The result of QueryInterface is not examined because the test of `basic` covers both a null
// source and a source that is no TaskBasic. Either way nil is pushed, so the caller still finds
// one value on the stack.
void PushTaskBasicOfSource(lua_State* L, os::IUnknown* source) {
    os::ComPtr<ITaskBasic> basic;
    if (source) (void)source->QueryInterface(ITaskBasic::kIid, basic.PutVoid());
    if (!basic) {
        lua_pushnil(L);
        return;
    }
    PushInterfaceAsScriptObject(L, kTaskBasicScriptClassName, basic.Get());
}

namespace {

// A string the callee owns until the call returns, freed after it.
class CScopedBstr {
public:
    explicit CScopedBstr(const std::u16string& text) : m_text(os::SysAllocString(text)) {}
    // Copying is ruled out because two copies would free the same string.
    CScopedBstr(const CScopedBstr&) = delete;
    CScopedBstr& operator=(const CScopedBstr&) = delete;
    ~CScopedBstr() { os::SysFreeString(m_text); }
    // Lends the string: it is valid only as long as this object lives.
    os::BSTR Get() const { return m_text; }

private:
    os::BSTR m_text;
};

// The TaskBasic of argument 1 (the argument error for a value of another
// class); null once the value was collected.
ITaskBasic* CheckBasic(lua_State* L) {
    // For a value of another class this raises a Lua error and does not return, while ToTask and
    // ToDetail answer null. The callers run it first, before they create any object whose
    // destructor the error might skip.
    void* value = luaL_checkudata(L, 1, kTaskBasicScriptClassName);
    return static_cast<ITaskBasic*>(PlainObjectOf(*static_cast<void**>(value)));
}

// The task of argument 1 when it is a Task or a descendant, else null.
ITask* ToTask(lua_State* L) {
    // The cast is unchecked, so whatever is pushed under Task or a descendant class must have been
    // stored as an ITask pointer.
    return static_cast<ITask*>(HolderObjectOf(ToScriptObject(L, 1, kTaskScriptClassName)));
}

// A value of another class gives null rather than an error, and the methods then return no
// results.
ITaskStatusDetail* ToDetail(lua_State* L) {
    return static_cast<ITaskStatusDetail*>(
        HolderObjectOf(ToScriptObject(L, 1, kTaskStatusDetailScriptClassName)));
}

// Pushes the code and, on success, the object out (holder or plain form).
template <class I>
int PushCodeAndHolder(lua_State* L, HRESULT hr, const os::ComPtr<I>& out, const char* className) {
    PushResultCode(L, hr);
    // S_FALSE counts as success here and still lets the object through. With a result of 1 Lua
    // takes the top of the stack, so a push that answers false must leave nothing above the code.
    if (FAILED(hr) || !out) return 1;
    return PushHolderAsScriptObject(L, className, out.Get()) ? 2 : 1;
}

// Pushes the code and the string, the latter only when non-empty; frees it.
int PushCodeAndString(lua_State* L, HRESULT hr, os::BSTR text) {
    PushResultCode(L, hr);
    const bool give = SUCCEEDED(hr) && os::SysStringLen(text) > 0;
    if (give) PushScriptBstr(L, text);
    // Runs on failure too, in case the operation set the string before it failed, and only after
    // the push, which still reads the text.
    os::SysFreeString(text);
    return give ? 2 : 1;
}

// The asynchronous call convention: a nil or absent handler calls with no
// callback and cookie 0; otherwise a sink of type Sink is bound to the handler
// (no results when it cannot be) and the cookie read after it.
template <class Sink, class Call>
int CallAsync(lua_State* L, int handlerArg, Call&& call) {
    // LUA_TNONE is -1 and LUA_TNIL is 0, so one comparison covers both a missing and a nil
    // handler. The cookie argument is not read on this path.
    if (lua_type(L, handlerArg) <= LUA_TNIL) {
        PushResultCode(L, call(nullptr, 0));
        return 1;
    }
    os::ComPtr<Sink> sink = os::ComObject<Sink>::Create();
    if (!sink) {
        PushResultCode(L, E_OUTOFMEMORY);
        return 1;
    }
    // Returning here means the operation was never started, and the script gets no code at all.
    if (!sink->BindScriptHandler(L, handlerArg)) return 0;
    const uint32_t cookie = CheckScriptInt32(L, handlerArg + 1);
    // The local reference ends with this function, so an operation that completes later must hold
    // its own reference to the callback.
    PushResultCode(L, call(static_cast<os::IUnknown*>(sink.Get()), cookie));
    return 1;
}

// TaskBasic.

template <auto Method>
int BasicCode(lua_State* L) {
    // For questions such as IsInRecycle the code itself is the answer; no boolean is pushed beside
    // it.
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    PushResultCode(L, (basic->*Method)());
    return 1;
}

// Follows Lua's idea of truth: a missing argument, nil and false clear the flag, while anything
// else, even the number 0, sets it.
template <auto Method>
int BasicSetFlag(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    PushResultCode(L, (basic->*Method)(lua_toboolean(L, 2) != 0));
    return 1;
}

// Always gives two results: the value starts at 0, so an operation that fails without writing
// gives its code and 0. The number goes out as signed 32 bits, so 0xFFFFFFFF arrives as -1.
template <auto Method>
int BasicInteger(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    uint32_t value = 0;
    PushResultCode(L, (basic->*Method)(&value));
    lua_pushinteger(L, static_cast<int32_t>(value));
    return 2;
}

int BasicGetTask(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    os::ComPtr<ITask> task;
    const HRESULT hr = basic->GetTask(task.Put());
    return PushCodeAndHolder(L, hr, task, kTaskScriptClassName);
}

int BasicGetId(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    int64_t id = 0;
    PushResultCode(L, basic->GetId(&id));
    // The cast keeps the bits, so an id of -1 is passed on as 18446744073709551615. After a
    // failure that wrote nothing, the id is 0.
    PushScriptUInt64(L, static_cast<uint64_t>(id));
    return 2;
}

// StartAsync and ReDownloadAsync: [flag,] handler, cookie.
template <auto Method>
int BasicStartLike(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    // Only a real boolean counts as the flag. (true, handler, 7) puts the handler at 3 and the
    // cookie at 4; (handler, 7) puts them at 2 and 3 with the flag false. With (nil, handler, 7)
    // the nil is taken for the handler, so the call runs without a callback.
    const bool hasFlag = lua_isboolean(L, 2);
    const bool flag = hasFlag && lua_toboolean(L, 2) != 0;
    os::ComPtr<ITaskBasic3> basic3;
    // Tested before the handler is looked at, so a TaskBasic without ITaskBasic3 answers
    // E_NOINTERFACE and no sink is made.
    if (FAILED(basic->QueryInterface(ITaskBasic3::kIid, basic3.PutVoid())) || !basic3) {
        PushResultCode(L, E_NOINTERFACE);
        return 1;
    }
    return CallAsync<CTaskStartCallSink>(L, hasFlag ? 3 : 2,
                                         [&](os::IUnknown* callback, uint32_t cookie) {
                                             return (basic3.Get()->*Method)(flag, callback, cookie);
                                         });
}

int BasicStopAsync(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    return CallAsync<CTaskStopCallSink>(L, 2, [&](os::IUnknown* callback, uint32_t cookie) {
        return basic->StopAsync(callback, cookie);
    });
}

int CollectPlain(lua_State* L) { return CollectPlainScriptObject(L); }

// Task.

template <auto Method>
int TaskCode(lua_State* L) {
    ITask* task = ToTask(L);
    if (!task) return 0;
    PushResultCode(L, (task->*Method)());
    return 1;
}

template <auto Method>
int TaskGetString(lua_State* L) {
    ITask* task = ToTask(L);
    if (!task) return 0;
    // Starts as null so that the string can be freed even if the operation never writes it;
    // PushCodeAndString takes over its ownership.
    os::BSTR text = nullptr;
    const HRESULT hr = (task->*Method)(&text);
    return PushCodeAndString(L, hr, text);
}

template <auto Method>
int TaskSetString(lua_State* L) {
    ITask* task = ToTask(L);
    if (!task) return 0;
    // Copies the converted text into a string of its own, which lives until the function ends and
    // so outlasts the call below.
    const CScopedBstr text(CheckScriptString(L, 2));
    PushResultCode(L, (task->*Method)(text.Get()));
    return 1;
}

template <auto Method>
int TaskGetInteger(lua_State* L) {
    ITask* task = ToTask(L);
    if (!task) return 0;
    uint32_t value = 0;
    PushResultCode(L, (task->*Method)(&value));
    lua_pushinteger(L, static_cast<int32_t>(value));
    return 2;
}

template <auto Method>
int TaskSetInteger(lua_State* L) {
    ITask* task = ToTask(L);
    if (!task) return 0;
    PushResultCode(L, (task->*Method)(CheckScriptInt32(L, 2)));
    return 1;
}

// The time is pushed even after a failure, as 0 if the operation wrote nothing, whereas
// TaskGetString leaves its value out.
template <auto Method>
int TaskGetTime(lua_State* L) {
    ITask* task = ToTask(L);
    if (!task) return 0;
    uint64_t seconds = 0;
    PushResultCode(L, (task->*Method)(&seconds));
    PushScriptUInt64(L, seconds);
    return 2;
}

// PushCodeAndHolder does not fit here because a TaskBasic value has the plain form, which
// CheckBasic expects.
int TaskGetBasic(lua_State* L) {
    ITask* task = ToTask(L);
    if (!task) return 0;
    os::ComPtr<ITaskBasic> basic;
    const HRESULT hr = task->GetBasic(basic.Put());
    PushResultCode(L, hr);
    if (FAILED(hr) || !basic) return 1;
    return PushInterfaceAsScriptObject(L, kTaskBasicScriptClassName, basic.Get()) ? 2 : 1;
}

int TaskGetStatusDetail(lua_State* L) {
    ITask* task = ToTask(L);
    if (!task) return 0;
    os::ComPtr<ITaskStatusDetail> detail;
    const HRESULT hr = task->GetStatusDetail(detail.Put());
    return PushCodeAndHolder(L, hr, detail, kTaskStatusDetailScriptClassName);
}

// The same task under its family's class; nothing for a family not known here.
int TaskGetDerivedObject(lua_State* L) {
    ITask* task = ToTask(L);
    if (!task) return 0;
    os::ComPtr<IP2spTask> p2sp;
    // The query serves only as a test of the family; its reference is dropped on return.
    if (FAILED(task->QueryInterface(IP2spTask::kIid, p2sp.PutVoid())) || !p2sp) return 0;
    // Pushes `task` and not `p2sp`, because ToTask later casts the stored pointer straight back to
    // ITask.
    return PushHolderAsScriptObject(L, kP2spTaskScriptClassName, task) ? 1 : 0;
}

// Collects values read through HolderObjectOf; TaskBasic, read through PlainObjectOf, needs
// CollectPlain instead.
int CollectHolder(lua_State* L) { return CollectHolderScriptObject(L); }

// TaskStatusDetail.

template <class T, auto Method>
int DetailValue(lua_State* L) {
    ITaskStatusDetail* detail = ToDetail(L);
    if (!detail) return 0;
    T value = 0;
    PushResultCode(L, (detail->*Method)(&value));
    // The width of T picks the push: 64-bit sizes and periods keep their full range, while 32-bit
    // values turn signed, so a speed of 3000000000 would arrive as -1294967296.
    if constexpr (sizeof(T) == sizeof(uint64_t))
        PushScriptUInt64(L, value);
    else
        lua_pushinteger(L, static_cast<int32_t>(value));
    return 2;
}

int DetailIsFileCreated(lua_State* L) {
    ITaskStatusDetail* detail = ToDetail(L);
    if (!detail) return 0;
    PushResultCode(L, detail->IsFileCreated());
    return 1;
}

int DetailGetTask(lua_State* L) {
    ITaskStatusDetail* detail = ToDetail(L);
    if (!detail) return 0;
    os::ComPtr<ITask> task;
    const HRESULT hr = detail->GetTask(task.Put());
    return PushCodeAndHolder(L, hr, task, kTaskScriptClassName);
}

using D = ITaskStatusDetailScriptOperations;

}  // namespace

// Scripts call these names, so changing one breaks them. "StartAsync" leads to
// ITaskBasic3::StartAsync2, not to ITaskBasic::StartAsync. The row of nulls must stay last, as it
// ends the table.
const ZKLRT_Method kTaskBasicScriptMethods[] = {
    {"__gc", CollectPlain, 0},
    {"GetTask", BasicGetTask, 0},
    {"GetId", BasicGetId, 0},
    {"GetType", BasicInteger<&ITaskBasic::GetType>, 0},
    {"GetStatus", BasicInteger<&ITaskBasic::GetStatus>, 0},
    {"IsInRecycle", BasicCode<&ITaskBasic::IsInRecycle>, 0},
    {"SetUserRead", BasicSetFlag<&ITaskBasic::SetUserRead>, 0},
    {"IsUserRead", BasicCode<&ITaskBasic::IsUserRead>, 0},
    {"SetPlayable", BasicSetFlag<&ITaskBasic::SetPlayable>, 0},
    {"IsPlayable", BasicCode<&ITaskBasic::IsPlayable>, 0},
    {"SetBackground", BasicSetFlag<&ITaskBasic::SetBackground>, 0},
    {"IsBackground", BasicCode<&ITaskBasic::IsBackground>, 0},
    {"StartAsync", BasicStartLike<&ITaskBasic3::StartAsync2>, 0},
    {"ReDownloadAsync", BasicStartLike<&ITaskBasic3::ReDownloadAsync>, 0},
    {"StopAsync", BasicStopAsync, 0},
    {"RemoveToRecycle", BasicCode<&ITaskBasic::RemoveToRecycle>, 0},
    {"RecoverFromRecycle", BasicCode<&ITaskBasic::RecoverFromRecycle>, 0},
    {"IsDestroyed", BasicCode<&ITaskBasic::IsDestroyed>, 0},
    {"AddDataFileReference", BasicCode<&ITaskBasic::AddDataFileReference>, 0},
    {"ReleaseDataFile", BasicCode<&ITaskBasic::ReleaseDataFile>, 0},
    {nullptr, nullptr, 0},
};

const ZKLRT_Method kTaskScriptMethods[] = {
    {"__gc", CollectHolder, 0},
    {"GetDerivedObject", TaskGetDerivedObject, 0},
    {"GetBasic", TaskGetBasic, 0},
    {"GetStatusDetail", TaskGetStatusDetail, 0},
    {"Commit", TaskCode<&ITask::Commit>, 0},
    {"IsCommited", TaskCode<&ITask::IsCommited>, 0},
    {"GetSavePath", TaskGetString<&ITask::GetSavePath>, 0},
    {"SetSavePath", TaskSetString<&ITask::SetSavePath>, 0},
    {"GetName", TaskGetString<&ITask::GetName>, 0},
    {"SetDescription", TaskSetString<&ITask::SetDescription>, 0},
    {"GetDescription", TaskGetString<&ITask::GetDescription>, 0},
    {"SetCacheLockLevel", TaskSetInteger<&ITask::SetCacheLockLevel>, 0},
    {"GetCacheLockLevel", TaskGetInteger<&ITask::GetCacheLockLevel>, 0},
    {"IsContinuable", TaskCode<&ITask::IsContinuable>, 0},
    {"GetCreationTime", TaskGetTime<&ITask::GetCreationTime>, 0},
    {"GetCompletionTime", TaskGetTime<&ITask::GetCompletionTime>, 0},
    {"GetRemovingToRecycleTime", TaskGetTime<&ITask::GetRemovingToRecycleTime>, 0},
    {"SetFileSafetyFlag", TaskSetInteger<&ITask::SetFileSafetyFlag>, 0},
    {"GetFileSafetyFlag", TaskGetInteger<&ITask::GetFileSafetyFlag>, 0},
    {"Rename", TaskSetString<&ITask::Rename>, 0},
    {nullptr, nullptr, 0},
};

// Needs no rows of its own: Task's functions work on a P2SP value because ToTask accepts
// descendants of Task.
const ZKLRT_Method kP2spTaskScriptMethods[] = {
    {nullptr, nullptr, 0},
};

// The type given to DetailValue must match the out parameter of the operation, or the row does not
// compile.
const ZKLRT_Method kTaskStatusDetailScriptMethods[] = {
    {"__gc", CollectHolder, 0},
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

}  // namespace ZkTorvane
