// The cookies of a sink's script listeners. A cookie's payload is the
// listener itself and its event's slot, so it stays valid whatever happens to
// the other listeners of the slot. Any thread (the table's own lock).
#pragma once

#include "foundation/CookieTable.h"

namespace ZkTorvane {

struct CScriptListener;
struct CScriptListenerSlot;

struct ListenerHandle {
    CScriptListenerSlot* slot = nullptr;
    CScriptListener* listener = nullptr;
};

using CListenerHandleTable = zk::win32::CCookieTableT<ListenerHandle>;

}  // namespace ZkTorvane
