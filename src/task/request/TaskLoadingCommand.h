// CTaskLoadingCommand: the part the task commands that load one task share (the
// load operation and the two start requests). It is a task-load command whose
// loader reads the rows into the task through the task manager's side of
// loading, passes every loaded task on to it, and tells the command once the
// load has ended. Prepared and completed on the interface thread; the serial
// processor owns it once submitted.
#pragma once

#include <cstdint>

#include "engine/RequestCallback.h"
#include "platform/com/Com.h"
#include "storage/task/TaskLoadCommand.h"
#include "task/basic/TaskBasic.h"
#include "task/load/TaskLoadFamily.h"
#include "task/request/TaskCommandOperation.h"

namespace ZkTorvane {

class CTaskLoadingCommand : public CTaskLoadCommand, private CManagerLoadReport {
public:
    // The caller's callback, kept as the command's callback interface; see
    // CRequestCallback::Set. Interface thread.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    // What SetCallback kept (CCommandProcessor::CancelCommands looks for it).
    HRESULT GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                        uint32_t* pCookie) override {
        return m_callback.Get(ppCallback, ppSource, pCookie);
    }

protected:
    // basic is held; services.sealer must outlive the command. Interface thread.
    CTaskLoadingCommand(CTaskBasic* basic, const TaskCommandServices& services,
                        const os::IID& callbackIid);

    // Plans the load of the basic: level 0 the task object, any other with its
    // extra. 1 when it is loaded already. Interface thread.
    int LoadBasic(int32_t level);
    // The load has ended and every loaded task was reported: result is the
    // command's, or the failure of a pending load of the basic. Interface thread.
    virtual void OnLoadFinished(HRESULT result) = 0;

    os::ComPtr<CTaskBasic> m_basic;
    const TaskCommandServices m_services;
    const os::IID& m_callbackIid;
    CRequestCallback m_callback;

private:
    // ITaskLoadReport: the loaded tasks are the task manager's too; the end is
    // this command's.
    void OnTaskLoaded(CTaskBasic* basic) override;
    void OnTaskLoadFailed(CTaskBasic* basic, HRESULT result) override;
    void OnNothingToLoad(HRESULT) override {}
    void OnLoadCompleted(HRESULT result) override;

    HRESULT m_loadFailure = S_OK;
};

}  // namespace ZkTorvane
