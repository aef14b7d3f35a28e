// CP2spTaskLoadFamily: the P2SP family as the task loader sees it: it makes the
// task objects and extras of loaded P2SP rows and reads the P2SP base columns
// (kLoadP2spBase and its list form, after the common ones) and detail columns
// (kLoadP2spDetail and its list form).
// The task manager owns it. Interface thread.
#pragma once

#include "family/p2sp/P2spTaskServices.h"
#include "platform/sync/ThreadChecker.h"
#include "task/load/TaskLoadFamily.h"

namespace ZkTorvane {

class CP2spTaskLoadFamily final : public ITaskLoadFamily {
public:
    // manager may be null (tasks without a task manager).
    explicit CP2spTaskLoadFamily(IP2spTaskServices* manager) : m_manager(manager) {}
    CP2spTaskLoadFamily(const CP2spTaskLoadFamily&) = delete;
    CP2spTaskLoadFamily& operator=(const CP2spTaskLoadFamily&) = delete;

    // ITaskLoadFamily. Interface thread.
    HRESULT CreateTaskForBasic(CTaskBasic* basic, CTaskT** ppTask) override;
    HRESULT CreateExtraForTask(CTaskT* task, ILoadedExtra** ppExtra) override;
    ILoadedExtra* FindExtra(CTaskT* task) override;
    void ReadBaseColumns(CTaskT* task, CTaskRowReader& row) override;
    void ReadDetailColumns(CTaskT* task, ILoadedExtra* extra, CTaskRowReader& row,
                           CSecretSealer& sealer) override;
    // P2SP tasks have no file rows.
    void ReadFileDownload(CTaskT*, uint32_t, bool, bool) override {}
    void ReadFileDetails(ILoadedExtra*, uint32_t, CTaskRowReader&) override {}
    void FinishFileDetails(CTaskT*, ILoadedExtra*) override {}

private:
    IP2spTaskServices* m_manager;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
