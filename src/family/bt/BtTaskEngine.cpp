// CBtTask's engine task: creation or continuation on start, the seeding task,
// the recovery after an engine restart, and the insert of the task's rows.
#include "family/bt/BtEngineCalls.h"
#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/BtTaskFiles.h"
#include "family/bt/BtTaskInsertSource.h"
#include "foundation/command/CommandProcessor.h"
#include "platform/file/File.h"
#include "storage/task/TaskCreateCommand.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskInsertValues.h"

namespace ZkTorvane {

namespace {

BtEngineTaskSpec SpecOf(CBtTask* task) {
    BtEngineTaskSpec spec;
    spec.seedFile = task->Record().seedFile;
    spec.dataFolder = task->DataFolder();
    spec.selected = task->SelectedPrimitiveIndices();
    spec.trackers = BuildTrackerRecords(task->Trackers());
    return spec;
}

}  // namespace

HRESULT CBtTask::CreateEngineTask(int32_t* pEngineTaskId) {
    // A given engine task is not continued here.
    DropGivenEngineTask(pEngineTaskId);
    CBtTaskExtra* extra = GetBtExtra();
    if (!extra) return kExtraNotLoaded;
    const BtEngineTaskSpec spec = SpecOf(this);
    const bool fileCreated = (m_record.flags & kTaskRecordFileCreated) != 0;
    uint32_t previous = 0;
    (void)extra->GetPreviousStatus(&previous);
    int32_t id = NoEngineTask;
    if (!(previous == TS_StandBy && !fileCreated) && IsContinuable() == S_OK) {
        if (CreateBtEngineTask(BtEngineCreation::Continued, spec, &id) != 0) id = NoEngineTask;
    }
    HRESULT result = S_OK;
    if (fileCreated && id == NoEngineTask) {
        // The data goes only once the engine said that no temporary file holds
        // it; an unanswered test or a failed continuation keeps it and fails.
        if (GetContinuability() != 2) return E_FAIL;
        (void)DeleteBtTaskFiles(m_record.savePath, m_record.name, m_record.seedFile, 1, 0);
        result = kEngineTaskCreatedAnew;
    }
    if (id == NoEngineTask) {
        const int32_t answer = CreateBtEngineTask(BtEngineCreation::New, spec, &id);
        if (answer != 0) {
            NoteEngineCreationAnswer(answer);
            return E_FAIL;
        }
    }
    EnsureStatusDetail();
    AdoptEngineTask(id);
    return result;
}

HRESULT CBtTask::StartSeeding() {
    CTaskBasic* basic = GetTaskBasic();
    if (!basic || basic->GetStatusValue() != TS_Succeeded) return kNotAllowedInStatus;
    if (!os::FileExists(m_record.seedFile)) {
        if (IBtTaskServices* services = GetBtServices())
            services->FireBtTaskEvent(BtTaskEvent::SeedingFailed, Self());
        return kSeedFileMissing;
    }
    return CreateSeedingEngineTask();
}

HRESULT CBtTask::CreateSeedingEngineTask() {
    // Destroying an engine task may drop the last reference but ours.
    os::ComPtr<ITask> self(static_cast<ITask*>(this));
    // A task keeps one engine task: one left from before (an engine restart)
    // goes first, with the references it holds.
    DestroyEngineTask();
    int32_t id = NoEngineTask;
    if (CreateBtEngineTask(BtEngineCreation::Upload, SpecOf(this), &id) != 0 || id == NoEngineTask)
        return kEngineRefusedSeeding;
    // The id stored takes the references its destruction gives back.
    AdoptEngineTask(id);
    const int32_t started = CallEngine<&EngineFunctionTable::start_task>(id);
    if (started != 0 && started != -2) {
        DestroyEngineTask();
        return E_FAIL;
    }
    GetTaskBasic()->SetStatus(TS_Seeding);
    m_seedingStartTick = 0xFFFFFFFF;
    return S_OK;
}

void CBtTask::RecoverEngineTask() {
    CTaskBasic* basic = GetTaskBasic();
    if (GetEngineTask() == NoEngineTask || !basic || basic->GetStatusValue() != TS_Seeding) {
        CTaskT::RecoverEngineTask();
        return;
    }
    os::ComPtr<ITask> self(static_cast<ITask*>(this));
    basic->SetStatus(TS_Succeeded);
    (void)StartSeeding();
}

HRESULT CBtTask::CreateSaveCommand() {
    ITaskManagerServices* manager = GetTaskMgr();
    CCommandProcessor* executor = manager ? manager->GetCommandExecutor() : nullptr;
    if (!executor) return E_FAIL;
    os::ComPtr<CBtTaskInsertSource> source = CBtTaskInsertSource::Create(this);
    TaskBaseInsertValues base;
    FillTaskBaseInsertValues(*this, &base);
    auto command = std::make_unique<CBtTaskSaveCommand>();
    HRESULT hr = command->BuildBtTaskInsert(source.Get(), std::move(base));
    if (FAILED(hr)) return hr;
    hr = executor->Submit(std::move(command));
    return FAILED(hr) ? hr : S_OK;
}

}  // namespace ZkTorvane
