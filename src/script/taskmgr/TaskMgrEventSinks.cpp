/*
 * Turns calls from the task core into calls of the attached script listeners. An event method
 * picks an event index and gives RaiseEvent or RaiseWith a lambda that pushes the object argument;
 * the plain values passed to RaiseWith follow that object. The name tables at the end pair the
 * same indexes with the names a script may attach by. The indexes in the tables and in the Raise
 * calls, many of them in the header, must therefore change together.
 */
#include "script/taskmgr/TaskMgrEventSinks.h"

#include "script/runtime/ScriptObject.h"
#include "task/channel/TaskChannelInfoInterfaces.h"
#include "task/model/Task.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/model/TaskExtraInterfaces.h"
#include "task/model/TaskFileOperatorInterfaces.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

// The value carries the holder and not an ITaskMgr, because the TaskMgr script methods read a
// CTaskMgrScriptHolder pointer back out of it.
void PushTaskMgrScriptObject(lua_State* L, CTaskMgrScriptHolder* holder) {
    if (!holder) {
        lua_pushnil(L);
        return;
    }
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
        // Events 0 to 2 concern the manager alone and give one argument; 3 to 5 add the task. The
        // returned count must match what was pushed: TaskCreated (3) with a null basic still
        // returns 2, its second argument being nil.
        if (index < 3) return 1;
        PushTaskBasicArgument(L, basic);
        return 2;
    });
}

HRESULT CTaskExtraChannelInfoEventSink::BlockInfoChanged(ITaskChannelInfo* info, uint32_t mask) {
    return RaiseWith(
        0,
        [info](lua_State* L) {
            PushInterfaceAsScriptObject(L, kTaskChannelInfoScriptClassName, info);
        },
        mask);
}

HRESULT CTaskExtraEventSink::AdditionFlagChanged(ITaskExtra* extra, uint32_t flag, int32_t state) {
    return RaiseWith(
        0,
        [extra](lua_State* L) {
            PushQueriedHolderAsScriptObject<ITaskExtra>(L, kTaskExtraScriptClassName, extra);
        },
        flag, state);
}

namespace {

// Taking os::IUnknown lets one function serve both ITaskFileOperator3 and ITaskFileOperator4; the
// query then brings either to the one interface pushed under the script class.
void PushFileOperatorArgument(lua_State* L, os::IUnknown* fileOperator) {
    PushQueriedInterfaceAsScriptObject<ITaskFileOperator>(L, kTaskFileOperatorScriptClassName,
                                                          fileOperator);
}

}  // namespace

HRESULT CTaskFileOperatorEventSink::RemoteTaskStatusChanged(ITaskFileOperator3* fileOperator) {
    return RaiseWith(0,
                     [fileOperator](lua_State* L) { PushFileOperatorArgument(L, fileOperator); });
}

HRESULT CTaskFileOperatorEventSink::HeadFirstStatusChanged(ITaskFileOperator4* fileOperator) {
    return RaiseWith(1,
                     [fileOperator](lua_State* L) { PushFileOperatorArgument(L, fileOperator); });
}

// A table ends at the null name, not at index 0, which is a real event in each of them.
const EventNameEntry CTaskMgrEventSink::kNames[] = {
    {0, u"Initialized"},    {1, u"Uninitializing"}, {2, u"Uninitialized"}, {3, u"TaskCreated"},
    {4, u"TaskDestroying"}, {5, u"TaskDestroyed"},  {0, nullptr}};
// Index 3 is raised by the StatusChanged overload that carries the previous status.
const EventNameEntry CTaskBasicEventSink::kNames[] = {
    {0, u"Initialized"},           {1, u"Uninitializing"},
    {2, u"Uninitialized"},         {3, u"StatusChanged"},
    {4, u"InRecycleStateChanged"}, {5, u"CategoryChanged"},
    {6, u"UserReadChanged"},       {7, u"PlayableChanged"},
    {8, u"BackgroundChanged"},     {0, nullptr}};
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
const EventNameEntry CTaskExtraChannelInfoEventSink::kNames[] = {{0, u"BlockInfoChanged"},
                                                                 {0, nullptr}};
// Shared by every instantiation of CStatusDetailEventSinkT, which raises index 0 only.
const EventNameEntry kStatusDetailEventNames[] = {{0, u"StatusDetailChanged"}, {0, nullptr}};
const EventNameEntry CTaskExtraEventSink::kNames[] = {{0, u"AdditionFlagChanged"}, {0, nullptr}};
const EventNameEntry CTaskFileOperatorEventSink::kNames[] = {
    {0, u"RemoteTaskStatusChanged"}, {1, u"HeadFirstStatusChanged"}, {0, nullptr}};

}  // namespace ZkTorvane
