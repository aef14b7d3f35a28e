/*
 * Carries script calls over to the task interfaces. Each function here resolves argument 1 to an
 * interface pointer, reads its other arguments, makes one call and returns the number of values it
 * left on the Lua stack, the result code first. The two classes treat a bad argument 1
 * differently: a TaskBasic method raises an argument error, while a Task method quietly returns no
 * values. Most bodies are templates over a member pointer, so one body serves many entries of the
 * two tables at the end. Asynchronous calls go through CallScriptAsync, which gives the operation
 * a callback and a cookie.
 */
#include "script/task/TaskScriptMethods.h"

#include <array>

#include "family/bt/BtTaskInterfaces.h"
#include "family/emule/EmuleTaskInterfaces.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "script/task/TaskCallSinks.h"
#include "task/model/Task.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/model/TaskExtraInterfaces.h"
#include "task/model/TaskOwner.h"
#include "task/model/TaskStatusDetail.h"

namespace ZkTorvane {

namespace {

// A value must be pushed, read and collected in one and the same form. TaskBasic stays plain from
// PlainObjectOf to its "__gc" entry and Task stays a holder throughout, so changing the form in
// one place means changing it in all of them.
constexpr auto kPlain = ScriptForm::Plain;
constexpr auto kHolder = ScriptForm::Holder;

// The TaskBasic of argument 1 (the argument error for a value of another
// class); null once the value was collected.
ITaskBasic* CheckBasic(lua_State* L) {
    // The userdata block starts with a pointer, hence the one dereference before PlainObjectOf. It
    // comes after the class check, because a block of another class need not have that layout.
    void* value = CheckScriptUserdata(L, 1, kTaskBasicScriptClassName);
    return static_cast<ITaskBasic*>(PlainObjectOf(*static_cast<void**>(value)));
}

// The task of argument 1 when it is a Task or a descendant, else null.
ITask* ToTask(lua_State* L) {
    // There is no QueryInterface here, so the held pointer must have been stored as the object's
    // ITask. An object stored through another of its interfaces would come back as a wrong
    // pointer.
    return static_cast<ITask*>(HolderObjectOf(ToScriptObject(L, 1, kTaskScriptClassName)));
}

// TaskBasic.

template <auto Method>
int BasicCode(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    // The HRESULT is the whole answer, also for the question methods bound to this template.
    // Scripts therefore get a number, S_OK as 0 and S_FALSE as 1, and have to compare it, since
    // Lua takes both as true.
    PushResultCode(L, (basic->*Method)());
    return 1;
}

// The flag follows Lua truth: an absent or nil argument 2 sets false, while the number 0 sets
// true.
template <auto Method>
int BasicSetFlag(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    PushResultCode(L, (basic->*Method)(lua_toboolean(L, 2) != 0));
    return 1;
}

template <auto Method>
int BasicInteger(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    // Starts at 0 so that a method which fails without writing still gives two results, its code
    // and 0.
    uint32_t value = 0;
    PushResultCode(L, (basic->*Method)(&value));
    // The unsigned value is pushed as signed 32 bits, so 0xFFFFFFFF reaches the script as -1.
    lua_pushinteger(L, static_cast<int32_t>(value));
    return 2;
}

int BasicGetTask(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    os::ComPtr<ITask> task;
    // The local pointer gives up its reference on return, so the script value has to live on a
    // reference of its own.
    const HRESULT hr = basic->GetTask(task.Put());
    return PushCodeAndObject<kHolder>(L, hr, task.Get(), kTaskScriptClassName);
}

int BasicGetId(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    int64_t id = 0;
    PushResultCode(L, basic->GetId(&id));
    // The id is signed but pushed as unsigned 64 bits: 42 stays 42, and a negative id would show
    // its two's complement pattern.
    PushScriptUInt64(L, static_cast<uint64_t>(id));
    return 2;
}

int BasicGetCategory(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    os::ComPtr<os::IUnknown> category;
    // The category is needed only as an IUnknown, because the class name given to the push decides
    // which methods the script sees.
    const HRESULT hr = basic->GetCategory(category.Put());
    return PushCodeAndObject<kPlain>(L, hr, category.Get(), kCategoryScriptClassName);
}

// StartAsync and ReDownloadAsync: [flag,] handler, cookie.
template <auto Method>
int BasicStartLike(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    // Only a real boolean counts as the flag, and it moves the rest along by one. StartAsync(true,
    // f, 7) has its handler at 3, StartAsync(f, 7) at 2. In StartAsync(nil, f, 7) the nil stands
    // at the handler's place, so f is not used.
    const bool hasFlag = lua_isboolean(L, 2);
    const bool flag = hasFlag && lua_toboolean(L, 2) != 0;
    os::ComPtr<ITaskBasic3> basic3;
    // Asked before the handler is looked at, so a task without this interface answers
    // E_NOINTERFACE and no callback is made for it.
    if (FAILED(basic->QueryInterface(ITaskBasic3::kIid, basic3.PutVoid())) || !basic3) {
        PushResultCode(L, E_NOINTERFACE);
        return 1;
    }
    // The lambda captures locals by reference, so it must run before CallScriptAsync returns and
    // must not be kept.
    return CallScriptAsync<CTaskStartCallSink>(
        L, hasFlag ? 3 : 2, [&](os::IUnknown* callback, uint32_t cookie) {
            return (basic3.Get()->*Method)(flag, callback, cookie);
        });
}

int BasicStopAsync(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    // There is no optional flag here, so the handler is fixed at position 2 and the cookie follows
    // it.
    return CallScriptAsync<CTaskStopCallSink>(L, 2, [&](os::IUnknown* callback, uint32_t cookie) {
        return basic->StopAsync(callback, cookie);
    });
}

// LoadAsync(flag, handler, cookie): the flag asks for the extra as well.
int BasicLoadAsync(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    // Unlike in StartAsync, the flag's place is not optional. LoadAsync(f, 4) would read f as a
    // true flag and 4 as the handler, and a number is no handler, so nothing would be loaded.
    const uint32_t level = lua_toboolean(L, 2) != 0 ? 1 : 0;
    return CallScriptAsync<CTaskLoadCallSink>(L, 3, [&](os::IUnknown* callback, uint32_t cookie) {
        return basic->LoadAsync(level, callback, cookie);
    });
}

// StartBindTaskAsync(first, second, mode, handler, cookie): the second integer
// is read, and passed, only when the mode is not 2.
int BasicStartBindTaskAsync(lua_State* L) {
    ITaskBasic* basic = CheckBasic(L);
    if (!basic) return 0;
    os::ComPtr<ITaskBasic2> basic2;
    // A missing interface is reported as E_INVALIDARG here, not as the E_NOINTERFACE of
    // StartAsync; scripts that compare codes see the difference.
    if (FAILED(basic->QueryInterface(ITaskBasic2::kIid, basic2.PutVoid())) || !basic2) {
        PushResultCode(L, E_INVALIDARG);
        return 1;
    }
    const auto first = static_cast<int32_t>(CheckScriptInt32(L, 2));
    // The mode at position 4 is read ahead of position 3 because it decides whether position 3 is
    // read at all. With (5, nil, 2, f, 9) the call gets 5, 0, 2; with mode 1 the same nil raises
    // an argument error before anything starts.
    const auto mode = static_cast<int32_t>(CheckScriptInt32(L, 4));
    const auto second = mode == 2 ? 0 : static_cast<int32_t>(CheckScriptInt32(L, 3));
    return CallScriptAsync<CTaskStartCallSink>(L, 5, [&](os::IUnknown* callback, uint32_t cookie) {
        return basic2->StartBindTaskAsync(first, second, mode, callback, cookie);
    });
}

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
    // Starts null, so a method that fails without writing leaves no text to push. An empty text
    // also gives the code alone.
    os::BSTR text = nullptr;
    const HRESULT hr = (task->*Method)(&text);
    return PushCodeAndString(L, hr, text);
}

template <auto Method>
int TaskSetString(lua_State* L) {
    ITask* task = ToTask(L);
    if (!task) return 0;
    // Owns the converted string until the function returns, which keeps the pointer valid for the
    // whole call.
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
    // Argument 2 is looked at only once argument 1 is known to be a task, so a wrong argument 1
    // gives no values even when argument 2 is wrong too.
    PushResultCode(L, (task->*Method)(CheckScriptInt32(L, 2)));
    return 1;
}

template <auto Method>
int TaskGetTime(lua_State* L) {
    ITask* task = ToTask(L);
    if (!task) return 0;
    uint64_t seconds = 0;
    PushResultCode(L, (task->*Method)(&seconds));
    // Needs the 64-bit push; the int32_t cast of TaskGetInteger would cut off the upper half.
    PushScriptUInt64(L, seconds);
    return 2;
}

// The task's basic, extra or status detail under its class in its form; the
// extra and the detail always under the base class.
template <class Out, auto Method, ScriptForm Form, const char* ClassName>
int TaskGetPart(lua_State* L) {
    ITask* task = ToTask(L);
    if (!task) return 0;
    os::ComPtr<Out> part;
    // A part that is not there yet gives the method's code alone, without a second value.
    const HRESULT hr = (task->*Method)(part.Put());
    return PushCodeAndObject<Form>(L, hr, part.Get(), ClassName);
}

// The task's ITaskOwner; null (no results) when it has none.
os::ComPtr<ITaskOwner> ToTaskOwner(lua_State* L) {
    os::ComPtr<ITaskOwner> owner;
    // The result can be ignored because the pointer stays null on failure. A value that is no task
    // and a task without an owner thus look the same to the callers.
    if (ITask* task = ToTask(L)) (void)task->QueryInterface(ITaskOwner::kIid, owner.PutVoid());
    return owner;
}

int TaskSetOwnerProductId(lua_State* L) {
    os::ComPtr<ITaskOwner> owner = ToTaskOwner(L);
    if (!owner) return 0;
    // Read after the owner is found, so a bad id raises an error only for a task that has an
    // owner, and does so before the owner is changed.
    const uint32_t id = CheckScriptInt32(L, 2);
    PushResultCode(L, owner->SetOwnerProductId(id, lua_toboolean(L, 3) != 0));
    return 1;
}

int TaskGetOwnerProductId(lua_State* L) {
    os::ComPtr<ITaskOwner> owner = ToTaskOwner(L);
    if (!owner) return 0;
    uint32_t id = 0;
    PushResultCode(L, owner->GetOwnerProductId(&id));
    lua_pushinteger(L, static_cast<int32_t>(id));
    return 2;
}

int TaskIsOwnerBackground(lua_State* L) {
    os::ComPtr<ITaskOwner> owner = ToTaskOwner(L);
    if (!owner) return 0;
    // A task without an owner gives no value at all, which a script can tell from the code 1 for
    // "not in the background".
    PushResultCode(L, owner->IsOwnerBackground());
    return 1;
}

// Order matters for an object that answers more than one of these interfaces: the earlier entry
// gives the class. A new family needs an entry here to be reachable through GetDerivedObject.
constexpr std::array kTaskFamilies{
    DerivedScriptClass{&IP2spTask::kIid, kP2spTaskScriptClassName},
    DerivedScriptClass{&IBtTask::kIid, kBtTaskScriptClassName},
    DerivedScriptClass{&IEmuleTask::kIid, kEmuleTaskScriptClassName},
};

}  // namespace

// The null entry marks the end and must stay last. StartAsync is bound to the newer StartAsync2,
// which takes the flag as well.
const ZKLRT_Method kTaskBasicScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetTask", BasicGetTask, 0},
    {"GetId", BasicGetId, 0},
    {"GetType", BasicInteger<&ITaskBasic::GetType>, 0},
    {"GetStatus", BasicInteger<&ITaskBasic::GetStatus>, 0},
    {"IsInRecycle", BasicCode<&ITaskBasic::IsInRecycle>, 0},
    {"GetCategory", BasicGetCategory, 0},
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
    {"LoadAsync", BasicLoadAsync, 0},
    {"IsDestroyed", BasicCode<&ITaskBasic::IsDestroyed>, 0},
    {"AddDataFileReference", BasicCode<&ITaskBasic::AddDataFileReference>, 0},
    {"ReleaseDataFile", BasicCode<&ITaskBasic::ReleaseDataFile>, 0},
    {"StartBindTaskAsync", BasicStartBindTaskAsync, 0},
    {nullptr, nullptr, 0},
};

// Values of the family classes use these entries too, so a change here also changes P2SP,
// BitTorrent and eD2k tasks. Rename goes through the common string setter, its code being its only
// result.
const ZKLRT_Method kTaskScriptMethods[] = {
    {"__gc", CollectScriptObject<kHolder>, 0},
    {"GetDerivedObject", GetDerivedScriptObject<kTaskScriptClassName, kHolder, kTaskFamilies>, 0},
    {"GetBasic", TaskGetPart<ITaskBasic, &ITask::GetBasic, kPlain, kTaskBasicScriptClassName>, 0},
    {"GetExtra", TaskGetPart<ITaskExtra, &ITask::GetExtra, kHolder, kTaskExtraScriptClassName>, 0},
    {"GetStatusDetail",
     TaskGetPart<ITaskStatusDetail, &ITask::GetStatusDetail, kHolder,
                 kTaskStatusDetailScriptClassName>,
     0},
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
    {"SetOwnerProductId", TaskSetOwnerProductId, 0},
    {"GetOwnerProductId", TaskGetOwnerProductId, 0},
    {"IsOwnerBackground", TaskIsOwnerBackground, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
