/*
 * Instantiates the shared enumerator methods for IEnumTask, with elements handed to scripts as
 * ITaskBasic values, and publishes them as a method table.
 */
#include "script/taskmgr/EnumTaskScriptMethods.h"

#include "kernel/TaskMgrInterfaces.h"
#include "script/runtime/EnumScriptMethods.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

namespace {

using Methods =
    CEnumScriptMethods<IEnumTask, ITaskBasic, kEnumTaskScriptClassName, kTaskBasicScriptClassName>;

}  // namespace

const ZKLRT_Method kEnumTaskScriptMethods[] = ZK_ENUM_SCRIPT_METHODS(Methods);

}  // namespace ZkTorvane
