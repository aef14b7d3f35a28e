// What the task loader reports to: the task manager's side of every load (the
// families by task type, the registration of a loaded task, the outcome of each
// task and of the load). The task manager implements it and hands it to the
// load and start commands; it outlives them. Interface thread.
#pragma once

#include <cstdint>

#include "platform/base/Result.h"

namespace ZkTorvane {

class CTaskBasic;
struct ITaskLoadFamily;

struct ITaskLoadReport {
    // The family that makes and fills the objects of a task type (1 P2SP, 2
    // BitTorrent, 3 eD2k), not counted; null for another type, whose rows the
    // loader skips.
    virtual ITaskLoadFamily* GetLoadFamily(uint32_t type) = 0;
    // A task object (and extra) the load made for basic: the keeper enters it
    // as RegisterTask of the task manager services does.
    virtual void RegisterTask(CTaskBasic* basic) = 0;
    // basic reached the level asked for.
    virtual void OnTaskLoaded(CTaskBasic* basic) = 0;
    // basic did not reach it; result says why (never a success).
    virtual void OnTaskLoadFailed(CTaskBasic* basic, HRESULT result) = 0;
    // Every task was loaded already; result is the load's answer (S_OK).
    virtual void OnNothingToLoad(HRESULT result) = 0;
    // The load is done, after every task was reported; result is its outcome.
    virtual void OnLoadCompleted(HRESULT result) = 0;

protected:
    ~ITaskLoadReport() = default;
};

}  // namespace ZkTorvane
