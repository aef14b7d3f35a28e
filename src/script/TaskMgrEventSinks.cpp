/*
 * Turns native task events into calls of attached script listeners. Each sink method hands
 * RaiseEvent an event index and a lambda that pushes the arguments onto the Lua stack and returns
 * how many it pushed. The same indexes number the rows of the kNames tables at the end, which the
 * sink constructors pass to their base, so an index and its row must change together. The lambdas
 * capture plain pointers and take no reference, so they are valid only while the caller keeps the
 * event's objects alive.
 */
#include "script/TaskMgrEventSinks.h"

#include "family/p2sp/P2spTaskInterfaces.h"
#include "script/ScriptObject.h"
#include "script/TaskMgrScriptMethods.h"
#include "script/TaskScriptMethods.h"
#include "task/model/Task.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/model/TaskStatusDetail.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

void PushTaskMgrScriptObject(lua_State* L, CTaskMgrScriptHolder* holder) {
    if (!holder) {
        lua_pushnil(L);
        return;
    }
    // CheckTaskMgrHolder later reads this object back by the same class name, so both sides must
    // keep using kTaskMgrScriptClassName.
    ZKLRT_PushZKObject(L, kTaskMgrScriptClassName, holder);
}

void PushTaskBasicArgument(lua_State* L, ITaskBasic* basic) {
    PushInterfaceAsScriptObject(L, kTaskBasicScriptClassName, basic);
}

void PushTaskArgument(lua_State* L, ITask* task) {
    PushHolderAsScriptObject(L, kTaskScriptClassName, task);
}

HRESULT CTaskMgrEventSink::Raise(uint32_t index, ITaskBasic* basic) {
    return RaiseEvent(index, [this, index, basic](lua_State* L) {
        PushTaskMgrScriptObject(L, m_holder);
        // Indexes 0 to 2 concern the manager itself and come with a null basic, so the script gets
        // one argument. TaskCreated (3) and above get two. A new manager event without a task must
        // not simply be numbered 6, or it would pass a second argument.
        if (index < 3) return 1;
        PushTaskBasicArgument(L, basic);
        return 2;
    });
}

HRESULT CTaskBasicEventSink::Raise(uint32_t index, ITaskBasic* basic) {
    return RaiseEvent(index, [basic](lua_State* L) {
        PushTaskBasicArgument(L, basic);
        return 1;
    });
}

HRESULT CTaskBasicEventSink::StatusChanged(ITaskBasic* basic, uint32_t previousStatus) {
    // Calls RaiseEvent directly because Raise pushes only the task, with no room for the previous
    // status.
    return RaiseEvent(3, [basic, previousStatus](lua_State* L) {
        PushTaskBasicArgument(L, basic);
        lua_pushinteger(L, static_cast<int32_t>(previousStatus));
        return 2;
    });
}

HRESULT CTaskEventSink::Raise(uint32_t index, ITask* task) {
    return RaiseEvent(index, [task](lua_State* L) {
        PushTaskArgument(L, task);
        return 1;
    });
}

HRESULT CTaskEventSink::ExtraPropertyChanged(ITask* task, uint32_t property) {
    return RaiseEvent(2, [task, property](lua_State* L) {
        PushTaskArgument(L, task);
        lua_pushinteger(L, static_cast<int32_t>(property));
        return 2;
    });
}

HRESULT CTaskStatusDetailEventSink::StatusDetailChanged(ITaskStatusDetail* detail, uint32_t mask) {
    return RaiseEvent(0, [detail, mask](lua_State* L) {
        PushHolderAsScriptObject(L, kTaskStatusDetailScriptClassName, detail);
        // The cast keeps the 32 bits but makes them signed: a mask of 0x80000000 reaches the
        // script as -2147483648.
        lua_pushinteger(L, static_cast<int32_t>(mask));
        return 2;
    });
}

namespace {

// The P2SP class holds the task's ITask face (its parent's methods read it):
// the P2SP task is queried for it, nil when that fails.
void PushP2spTaskArgument(lua_State* L, IP2spTask* p2sp) {
    // Stays empty for a null p2sp or a failed query. The push below still runs then, because the
    // callers return fixed argument counts.
    os::ComPtr<ITask> task;
    if (p2sp) p2sp->QueryInterface(ITask::kIid, task.PutVoid());
    PushHolderAsScriptObject(L, kP2spTaskScriptClassName, task.Get());
}

}  // namespace

HRESULT CP2spTaskEventSink::UrlChanged(IP2spTask* task) {
    return RaiseEvent(0, [task](lua_State* L) {
        PushP2spTaskArgument(L, task);
        return 1;
    });
}

HRESULT CP2spTaskEventSink::ExtraPropertyChanged(IP2spTask* task, uint32_t property) {
    return RaiseEvent(1, [task, property](lua_State* L) {
        PushP2spTaskArgument(L, task);
        lua_pushinteger(L, static_cast<int32_t>(property));
        return 2;
    });
}

// The null name marks the end; index 0 cannot, since it belongs to Initialized.
const EventNameEntry CTaskMgrEventSink::kNames[] = {
    {0, u"Initialized"},    {1, u"Uninitializing"}, {2, u"Uninitialized"}, {3, u"TaskCreated"},
    {4, u"TaskDestroying"}, {5, u"TaskDestroyed"},  {0, nullptr}};
const EventNameEntry CTaskBasicEventSink::kNames[] = {
    {0, u"Initialized"},           {1, u"Uninitializing"},
    {2, u"Uninitialized"},         {3, u"StatusChanged"},
    {4, u"InRecycleStateChanged"}, {5, u"CategoryChanged"},
    {6, u"UserReadChanged"},       {7, u"PlayableChanged"},
    {8, u"BackgroundChanged"},     {0, nullptr}};
// Rows follow the event index, not the order of the interface methods: SavePathChanged is declared
// first in the class but raises 5.
const EventNameEntry CTaskEventSink::kNames[] = {{0, u"NameChanged"},
                                                 {1, u"DescriptionChanged"},
                                                 {2, u"ExtraPropertyChanged"},
                                                 {3, u"CacheLockLevelChanged"},
                                                 {4, u"FileSafetyFlagChanged"},
                                                 {5, u"SavePathChanged"},
                                                 {6, u"PreStarted"},
                                                 {7, u"PreStopped"},
                                                 {8, u"P2pUploadAllowed"},
                                                 {0, nullptr}};
const EventNameEntry CTaskStatusDetailEventSink::kNames[] = {{0, u"StatusDetailChanged"},
                                                             {0, nullptr}};
// ExtraPropertyChanged is 1 here but 2 in CTaskEventSink; indexes have meaning only within their
// own sink.
const EventNameEntry CP2spTaskEventSink::kNames[] = {
    {0, u"UrlChanged"}, {1, u"ExtraPropertyChanged"}, {0, nullptr}};

}  // namespace ZkTorvane
