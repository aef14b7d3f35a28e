// The QueryInterface tables of the task objects. A table lists {interface, its
// place in the object}; an object's table is its family's table followed by its
// common layer's and then its base interface's, so the first family interface
// is the object's identity. The null interface id answers the implementation
// itself without a reference (os::ComObject).
#pragma once

#include "platform/com/Com.h"
#include "task/model/Task.h"
#include "task/model/TaskAdditionalFlag.h"
#include "task/model/TaskAux.h"
#include "task/model/TaskExtraInterfaces.h"
#include "task/model/TaskForbidden.h"
#include "task/model/TaskOwner.h"
#include "task/model/TaskResourceSearch.h"
#include "task/model/TaskSocketConnectInfo.h"
#include "task/model/TaskStatusDetail.h"
#include "task/model/TaskUserData.h"

namespace ZkTorvane {

// One layer's entries (os::InterfaceMap entries: an interface or os::Via).
template <class... Entries>
struct InterfaceTable {};

namespace detail {
template <class... Tables>
struct ChainTables;
template <class... A>
struct ChainTables<InterfaceTable<A...>> {
    using Map = os::InterfaceMap<A...>;
};
template <class... A, class... B, class... Rest>
struct ChainTables<InterfaceTable<A...>, InterfaceTable<B...>, Rest...>
    : ChainTables<InterfaceTable<A..., B...>, Rest...> {};
}  // namespace detail

// The tables in the order given, as one os::InterfaceMap.
template <class... Tables>
using InterfaceChain = typename detail::ChainTables<Tables...>::Map;

// Task object: family interfaces, then ITaskOwner and ITaskAux, then ITask.
using TaskCommonInterfaces = InterfaceTable<ITaskOwner, ITaskAux>;
template <class... Family>
using TaskInterfaceMap =
    InterfaceChain<InterfaceTable<Family...>, TaskCommonInterfaces, InterfaceTable<ITask>>;

// Extra: family interfaces, then the common side interfaces, then ITaskExtra.
using TaskExtraCommonInterfaces =
    InterfaceTable<ITaskForbidden, ITaskSocketConnectInfo, ITaskAdditionalFlag, ITaskOwner,
                   ITaskUserData, ITaskResourceSearch>;
template <class... Family>
using TaskExtraInterfaceMap = InterfaceChain<InterfaceTable<Family...>, TaskExtraCommonInterfaces,
                                             InterfaceTable<ITaskExtra>>;

// Status detail: the family interface, then ITaskStatusDetail.
template <class... Family>
using TaskStatusDetailInterfaceMap =
    InterfaceChain<InterfaceTable<Family...>, InterfaceTable<ITaskStatusDetail>>;

}  // namespace ZkTorvane
