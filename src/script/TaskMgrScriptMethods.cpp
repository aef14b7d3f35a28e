/*
 * Implements the methods scripts call on the TaskMgr object. Each function takes that object as
 * argument 1, gets the holder or its task manager from it, and returns the number of results it
 * leaves on the Lua stack. The Create and Get methods push the result code first, so a failed
 * native call reaches the script as a code. Event methods come in attach and detach pairs,
 * generated from one template each per sink member of the holder. The table at the end binds
 * script names to these functions.
 */
#include "script/TaskMgrScriptMethods.h"

#include <string>

#include "family/p2sp/P2spTaskInterfaces.h"
#include "script/EventHolderMethods.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"
#include "script/TaskScriptMethods.h"
#include "task/model/Task.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

namespace {

// The holder of argument 1 (the argument error for any other value).
CTaskMgrScriptHolder* CheckTaskMgrHolder(lua_State* L) {
    // The userdata stores a pointer to the holder, not the holder itself, hence the double
    // pointer. luaL_checkudata raises a Lua error on a mismatch and does not return, but the
    // stored pointer can still be null, which callers test.
    return *static_cast<CTaskMgrScriptHolder**>(luaL_checkudata(L, 1, kTaskMgrScriptClassName));
}

// The task manager of argument 1.
ITaskMgr* CheckTaskMgr(lua_State* L) {
    CTaskMgrScriptHolder* holder = CheckTaskMgrHolder(L);
    // Callers answer null by returning 0, so the script gets no results at all, not even a code.
    return holder ? holder->TaskMgr() : nullptr;
}

// Sink is a pointer to a holder member, fixed at compile time, so each event group gets its own
// plain Lua function and needs no upvalue.
template <auto Sink>
int AttachSinkEvent(lua_State* L) {
    CTaskMgrScriptHolder* holder = CheckTaskMgrHolder(L);
    if (!holder) return 0;
    // Must stay a reference: the address passed on has to be that of the sink embedded in the
    // holder, not of a copy.
    auto& sink = holder->*Sink;
    return AttachHolderEvent(L, holder->TaskMgr(), &sink, sink.Listener());
}

template <auto Sink>
int DetachSinkEvent(lua_State* L) {
    CTaskMgrScriptHolder* holder = CheckTaskMgrHolder(L);
    if (!holder) return 0;
    // Hands over the same manager, sink and listener as AttachSinkEvent, so that the two calls
    // speak of the same connection.
    auto& sink = holder->*Sink;
    return DetachHolderEvent(L, holder->TaskMgr(), &sink, sink.Listener());
}

// An optional code page: -1 when absent or nil.
uint32_t OptCodePage(lua_State* L, int arg) { return OptScriptInt32(L, arg, 0xFFFFFFFFu); }

// CreateP2spTask(url, referenceUrl, savePath, name, description
// [, urlCodePage [, referenceCodePage]]): the code and the new task under the
// P2SP task class. The second code page is read only when the first is given.
int CreateP2spTask(lua_State* L) {
    ITaskMgr* taskMgr = CheckTaskMgr(L);
    if (!taskMgr) return 0;
    // Script arguments start at 2 because the object is 1. The local strings own the text, keeping
    // the c_str pointers valid through the create call.
    const std::u16string url = CheckScriptString(L, 2);
    const std::u16string reference = CheckScriptString(L, 3);
    const std::u16string folder = CheckScriptString(L, 4);
    const std::u16string name = CheckScriptString(L, 5);
    const std::u16string description = CheckScriptString(L, 6);
    // lua_type gives -1 for an absent argument and 0 for nil, so only a real value passes. With
    // nil at 7 and 1252 at 8, the 1252 is ignored and both code pages go out as 0xFFFFFFFF.
    const bool hasCodePage = lua_type(L, 7) > LUA_TNIL;
    const uint32_t urlCodePage = OptCodePage(L, 7);
    const uint32_t referenceCodePage = hasCodePage ? OptCodePage(L, 8) : 0xFFFFFFFFu;
    os::ComPtr<ITaskMgr2> taskMgr2;
    HRESULT hr = taskMgr->QueryInterface(ITaskMgr2::kIid, taskMgr2.PutVoid());
    if (FAILED(hr)) {
        PushResultCode(L, hr);
        return 1;
    }
    os::ComPtr<IP2spTask> p2sp;
    hr =
        taskMgr2->CreateP2spTaskEx(url.c_str(), reference.c_str(), folder.c_str(), name.c_str(),
                                   description.c_str(), urlCodePage, referenceCodePage, p2sp.Put());
    // Pushed before the task so that the code is the first result on success and failure alike.
    PushResultCode(L, hr);
    os::ComPtr<ITask> task;
    // A success code can arrive without a task, when no object came back or it has no ITask face;
    // scripts must test the second result too.
    if (FAILED(hr) || !p2sp || FAILED(p2sp->QueryInterface(ITask::kIid, task.PutVoid()))) return 1;
    return PushHolderAsScriptObject(L, kP2spTaskScriptClassName, task.Get()) ? 2 : 1;
}

// GetTaskFromId(id): the code and the task's TaskBasic.
int GetTaskFromId(lua_State* L) {
    ITaskMgr* taskMgr = CheckTaskMgr(L);
    if (!taskMgr) return 0;
    const uint64_t id = CheckScriptInt64(L, 2);
    os::ComPtr<ITaskBasic> basic;
    const HRESULT hr = taskMgr->GetTaskFromId(id, basic.Put());
    PushResultCode(L, hr);
    // As in CreateP2spTask, a success code with no object yields the code alone.
    if (FAILED(hr) || !basic) return 1;
    return PushInterfaceAsScriptObject(L, kTaskBasicScriptClassName, basic.Get()) ? 2 : 1;
}

// GetInstanceCounts(): the code, the live tasks and the live extras.
int GetInstanceCounts(lua_State* L) {
    ITaskMgr* taskMgr = CheckTaskMgr(L);
    if (!taskMgr) return 0;
    // Zeroed first because all three results are returned even when the call fails and leaves the
    // counts unwritten.
    uint32_t tasks = 0;
    uint32_t extras = 0;
    PushResultCode(L, taskMgr->GetInstanceCounts(&tasks, &extras));
    lua_pushinteger(L, static_cast<int32_t>(tasks));
    lua_pushinteger(L, static_cast<int32_t>(extras));
    return 3;
}

// Expands to two table rows, so it carries its own inner braces and comma. Name must be a string
// literal, since it is joined to the prefix: "TaskEvent" gives AttachTaskEvent and
// DetachTaskEvent.
#define ZK_EVENT_PAIR(Name, member)                                       \
    {"Attach" Name, AttachSinkEvent<&CTaskMgrScriptHolder::member>, 0}, { \
        "Detach" Name, DetachSinkEvent<&CTaskMgrScriptHolder::member>, 0  \
    }

}  // namespace

// The null row marks the end, so new methods go above it. An event pair needs only a holder member
// that has a Listener method and suits the attach and detach helpers.
const ZKLRT_Method kTaskMgrScriptMethods[] = {
    ZK_EVENT_PAIR("TaskMgrEvent", taskMgrEvents),
    ZK_EVENT_PAIR("TaskBasicEvent", taskBasicEvents),
    ZK_EVENT_PAIR("TaskEvent", taskEvents),
    ZK_EVENT_PAIR("TaskStatusDetailEvent", taskStatusDetailEvents),
    ZK_EVENT_PAIR("P2spTaskEvent", p2spTaskEvents),
    ZK_EVENT_PAIR("P2spTaskStatusDetailEvent", p2spTaskStatusDetailEvents),
    ZK_EVENT_PAIR("BtTaskEvent", btTaskEvents),
    ZK_EVENT_PAIR("BtTaskStatusDetailEvent", btTaskStatusDetailEvents),
    ZK_EVENT_PAIR("BtFileEvent", btFileEvents),
    ZK_EVENT_PAIR("EmuleTaskEvent", emuleTaskEvents),
    ZK_EVENT_PAIR("EmuleTaskStatusDetailEvent", emuleTaskStatusDetailEvents),
    ZK_EVENT_PAIR("TaskExtraChannelInfoEvent", taskExtraChannelInfoEvents),
    {"CreateP2spTask", CreateP2spTask, 0},
    {"GetTaskFromId", GetTaskFromId, 0},
    {"GetInstanceCounts", GetInstanceCounts, 0},
    ZK_EVENT_PAIR("TaskExtraEvent", taskExtraEvents),
    ZK_EVENT_PAIR("TaskFileOperatorEvent", taskFileOperatorEvents),
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
