// The P2SP task the refresh benchmarks run: the i-th of a batch, made through
// the task manager in folder, started on the engine stand-in and marked Started.
// Aborts the benchmark when the task manager or the engine refuses it.
#pragma once

#include <cstdlib>
#include <string>

#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "platform/com/Com.h"
#include "platform/text/Text.h"
#include "task/basic/TaskBasic.h"

namespace zk::bench {

inline os::ComPtr<ZkTorvane::CP2spTask> StartedP2spTask(ZkTorvane::CTaskMgr& manager,
                                                        const std::u16string& folder, int i) {
    const std::u16string name = u"file" + os::FromUtf8(std::to_string(i)) + u".bin";
    const std::u16string url = u"http://host/" + name;
    using namespace ZkTorvane;
    os::ComPtr<IP2spTask> made;
    if (manager.CreateP2spTask(url.c_str(), nullptr, folder.c_str(), name.c_str(), u"",
                               made.Put()) != S_OK)
        std::abort();
    os::ComPtr<CP2spTask> task(os::ImplementationOf<CP2spTask>(made.Get()));
    int32_t adopt = NoEngineTask;
    if (FAILED(task->StartTask(&adopt))) std::abort();
    task->GetTaskBasic()->SetStatus(TS_Started);
    return task;
}

}  // namespace zk::bench
