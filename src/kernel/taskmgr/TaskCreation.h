// CTaskCreation: the task manager's creations. New, pre-download and imported
// tasks of the three families and the duplicate of a loaded task: each checked
// (its arguments, then the kernel's start-up), made by its family and announced
// (the basic's Initialized, then TaskCreated) before it is handed out. Owned by
// the task manager, which forwards its creating methods here; interface thread.
#pragma once

#include <cstdint>

#include "family/bt/BtTaskInterfaces.h"
#include "family/bt/BtTaskServices.h"
#include "family/emule/EmuleTaskInterfaces.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "family/p2sp/P2spTaskServices.h"
#include "kernel/TaskMgrInterfaces.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "kernel/events/TaskMgrEventFirer.h"
#include "kernel/tasks/TaskKeeper.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CTaskCreation final {
public:
    // REQUIRES: every argument outlives the creation. manager is TaskCreated's
    // sender; p2sp and services are what the families make their tasks with.
    // Interface thread.
    CTaskCreation(ITaskMgr* manager, ITorvaneInternal* owner, IP2spTaskServices* p2sp,
                  CBtTaskOwner services, const CTaskKeeper* keeper, CTaskMgrEventFirer* events);
    CTaskCreation(const CTaskCreation&) = delete;
    CTaskCreation& operator=(const CTaskCreation&) = delete;

    // The creations of ITaskMgr and ITaskMgr2, answered as they say (the two
    // P2SP forms with their code pages, kNoCodePage for none). Interface thread.
    HRESULT CreateP2sp(const char16_t* url, const char16_t* referenceUrl, const char16_t* folder,
                       const char16_t* name, const char16_t* description, uint32_t urlCodePage,
                       uint32_t referenceCodePage, IP2spTask** ppTask);
    HRESULT CreatePreDownloadP2sp(const char16_t* url, const char16_t* referenceUrl,
                                  uint32_t urlCodePage, uint32_t referenceCodePage,
                                  IP2spTask** ppTask);
    HRESULT CreateImportedP2spTask(IP2spTaskImporterResult* result, IP2spTask** ppTask);
    HRESULT CreateBtTask(const char16_t* seedFile, IBtSeedFileInfo* info, const char16_t* folder,
                         const char16_t* name, const uint32_t* indexes, uint32_t indexCount,
                         const char16_t* const* trackers, uint32_t trackerCount, IBtTask** ppTask);
    HRESULT CreateImportedBtTask(IBtTaskImporterResult* result, IBtSeedFileInfo* info,
                                 const uint32_t* indexes, uint32_t indexCount,
                                 const char16_t* const* trackers, uint32_t trackerCount,
                                 IBtTask** ppTask);
    HRESULT CreateEmuleTask(const char16_t* link, const char16_t* referenceUrl,
                            const char16_t* folder, const char16_t* name,
                            const char16_t* description, IEmuleTask** ppTask);
    HRESULT CreateImportedEmuleTask(IEmuleTaskImporterResult* result, IEmuleTask** ppTask);
    HRESULT CreateDuplicatedTask(ITask* task, ITask** ppCopy);

private:
    // The last steps of every creation: the family interface into *ppOut, then
    // Initialized and TaskCreated. made is the constructor's task.
    template <class I>
    HRESULT FinishCreation(HRESULT hr, os::ComPtr<ITask>& made, I** ppOut);
    void FireCreated(CTaskBasic* basic);

    ITaskMgr* const m_manager;
    ITorvaneInternal* const m_owner;
    IP2spTaskServices* const m_p2sp;
    const CBtTaskOwner m_services;
    const CTaskKeeper* const m_keeper;
    CTaskMgrEventFirer* const m_events;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
