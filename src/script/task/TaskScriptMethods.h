// The method tables of the task classes: TaskBasic (plain form, checked by
// class), Task (holder form, any descendant of Task) and its P2SP child,
// TaskStatusDetail (holder form, any descendant) and its P2SP child, TaskExtra
// (holder form, any descendant), TaskFileOperator and ResourceStatusDetail
// (plain form, checked by class), the VIP records (holder form) with their
// setting children, the VIP resource information and its list and the
// channel information and detail (plain form, checked by class). Each method
// forwards to one operation and pushes its result code first, then its out
// values; a child's table holds its own methods, its parent's serve the rest.
// Interface thread.
#pragma once

#include "script/runtime/ScriptClassNames.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

extern const ZKLRT_Method kTaskBasicScriptMethods[];
extern const ZKLRT_Method kTaskScriptMethods[];
extern const ZKLRT_Method kP2spTaskScriptMethods[];
extern const ZKLRT_Method kTaskStatusDetailScriptMethods[];
extern const ZKLRT_Method kP2spTaskStatusDetailScriptMethods[];
extern const ZKLRT_Method kTaskExtraScriptMethods[];
extern const ZKLRT_Method kTaskFileOperatorScriptMethods[];
extern const ZKLRT_Method kResourceStatusDetailScriptMethods[];
extern const ZKLRT_Method kVipServerInfoScriptMethods[];
extern const ZKLRT_Method kVipServerInfoSettingScriptMethods[];
extern const ZKLRT_Method kVipPeerInfoScriptMethods[];
extern const ZKLRT_Method kVipPeerInfoSettingScriptMethods[];
extern const ZKLRT_Method kVipResourceInfoScriptMethods[];
extern const ZKLRT_Method kVipResourceInfoListScriptMethods[];
extern const ZKLRT_Method kTaskChannelInfoScriptMethods[];
extern const ZKLRT_Method kTaskChannelDetailScriptMethods[];

}  // namespace ZkTorvane
