// Making a P2SP task and its engine task.
#include <string>
#include <utility>

#include "family/p2sp/P2spDownloadHelper.h"
#include "family/p2sp/P2spEngineCalls.h"
#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskExtra.h"
#include "family/p2sp/P2spUrl.h"
#include "family/url/UrlInfoInterfaces.h"
#include "foundation/FileUtil.h"
#include "foundation/PathUtil.h"
#include "platform/DebugOutput.h"
#include "platform/text/Bstr.h"
#include "platform/text/Text.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskCreationCheck.h"

namespace ZkTorvane {

namespace {

// The text of a BSTR handed out to us (null: empty), which is freed.
std::u16string TakeText(os::BSTR text) {
    // The text is copied before the free, so the returned string owns its characters and the BSTR
    // must not be used after this call.
    std::u16string value = os::BstrToString(text);
    os::SysFreeString(text);
    return value;
}

// The name the engine reads from the URL's path; empty when it finds none.
HRESULT DerivedFileName(const std::u16string& url, uint32_t codePage, std::u16string* pName) {
    // The helper reads the URL into an info object, the info object yields the path, and the
    // helper then reads the name from that path. pName is written only when all of these succeed.
    CP2spDownloadHelper* helper = GetP2spDownloadHelperInstance();
    if (!helper) return E_FAIL;
    os::ComPtr<IUrlInfo> info;
    HRESULT hr = helper->ParseUrl(url.c_str(), codePage, info.Put());
    // A success without an object also counts as a failure, because info is dereferenced next.
    if (FAILED(hr) || !info) return E_FAIL;
    os::BSTR path = nullptr;
    hr = info->GetPath(&path);
    if (FAILED(hr)) return hr;
    os::BSTR name = nullptr;
    hr = helper->ParseFileNameFromUrlPathEx(path ? path : u"", codePage, &name);
    // The path is freed before hr is looked at, so a failed parse does not leak it.
    os::SysFreeString(path);
    if (FAILED(hr)) return hr;
    *pName = os::BstrToString(name);
    os::SysFreeString(name);
    return S_OK;
}

}  // namespace

// Shared by the new and the imported way of creating a task. It makes the basic, the task and the
// extra, fills in the task's fields and registers the task last. ppTask is written only on
// success. The results of the field updates are dropped, so after the extra exists only the status
// detail and the registration can make the creation fail.
HRESULT BuildP2spTask(IP2spTaskServices* manager, const P2spTaskCreation& values,
                      bool fileNameFixed, os::ComPtr<CP2spTask>* ppTask) {
    if (!ppTask || !values.url) return E_INVALIDARG;
    os::ComPtr<CTaskBasic> basic;
    // A null manager is allowed: the basic is then created without task services.
    HRESULT hr = CTaskBasic::Create(manager ? manager->GetTaskServices() : nullptr, &basic);
    if (FAILED(hr)) return hr;
    CP2spTask* task = nullptr;
    hr = CP2spTask::CreateForBasic(basic.Get(), manager, &task);
    if (FAILED(hr)) return hr;
    // Whatever fails from here unlinks the task from its basic, which ends both.
    os::ComPtr<CP2spTask> held(task);
    auto fail = [&](HRESULT result) {
        basic->SetTaskObject(nullptr);
        return result;
    };
    os::ComPtr<CP2spTaskExtra> extra;
    hr = CP2spTaskExtra::CreateForTask(task, manager, &extra);
    if (FAILED(hr)) return fail(hr);

    // A private link keeps the code page the engine detects in its text.
    (void)task->UpdateUrl(values.url);
    (void)task->UpdateUrlCodePage(values.urlCodePage);
    // DecodedUrl takes no URL, so the task must already hold the URL and its code page. codePage
    // goes in as the caller's value and may come back changed, and the value that comes back is
    // the one stored.
    uint32_t codePage = values.urlCodePage;
    const std::u16string decoded = task->DecodedUrl(&codePage);
    (void)task->UpdateUrlCodePage(codePage);
    // The ids are looked for in the decoded text, not in the link as given. Either id may be
    // missing, and then that field of the task is left alone.
    if (std::optional<OfflineLinkIds> ids = ParseOfflineLinkIds(decoded)) {
        if (ids->cid) (void)task->UpdateCid(ids->cid);
        if (ids->gcid) (void)task->UpdateGcid(ids->gcid);
    }

    (void)task->UpdateReferenceUrl(values.referenceUrl ? values.referenceUrl : u"");
    (void)task->UpdateReferenceUrlCodePage(values.referenceCodePage);
    if (values.description) (void)task->UpdateDescription(values.description);
    if (values.folder) (void)task->UpdateSavePath(values.folder);
    // An empty name is treated like a null one and leaves the task unnamed. CreateEngineTask then
    // passes no name and the engine chooses it.
    if (values.name && values.name[0]) (void)task->UpdateName(values.name);
    (void)task->UpdateP2spFlag(kP2spFileNameFixed, fileNameFixed);

    hr = task->EnsureStatusDetail();
    if (FAILED(hr)) return fail(hr);
    // Registration follows all the field updates and the status detail, so the task is complete by
    // the time it is registered. A failure here still unlinks it.
    hr = task->RegisterNewTask();
    if (FAILED(hr)) return fail(hr);
    *ppTask = std::move(held);
    return S_OK;
}

// *ppTask must be null on entry, so a reference the caller still holds there is not overwritten
// and lost. On success the caller owns the one reference that Detach hands over.
HRESULT CreateNewP2spTask(IP2spTaskServices* manager, const P2spTaskCreation& creation,
                          ITask** ppTask) {
    if (!ppTask || *ppTask || !creation.url) return E_INVALIDARG;
    // Folder and name are checked before anything is created, so a refusal leaves nothing to undo.
    HRESULT hr =
        CheckCreationFolderAndName(os::TextView(creation.folder), os::TextView(creation.name));
    if (FAILED(hr)) return hr;
    os::ComPtr<CP2spTask> task;
    // The name is not marked as fixed, so CreateEngineTask may leave the naming to the engine when
    // the name equals the one derived from the URL.
    hr = BuildP2spTask(manager, creation, false, &task);
    if (FAILED(hr)) return hr;
    *ppTask = static_cast<ITask*>(task.Detach());
    return S_OK;
}

// Turns an importer's result into a task: the data file's path is split into save folder and name,
// and the task is marked as having its file created. That mark makes CreateEngineTask look for a
// temporary file to continue.
HRESULT CreateImportedP2spTask(IP2spTaskServices* manager, IP2spTaskImporterResult* result,
                               ITask** ppTask) {
    if (!ppTask || *ppTask || !result) return E_INVALIDARG;
    os::BSTR urlText = nullptr;
    os::BSTR referenceText = nullptr;
    os::BSTR dataFileText = nullptr;
    HRESULT hr = result->GetUrl(&urlText, &referenceText);
    if (SUCCEEDED(hr)) hr = result->GetDataFile(&dataFileText);
    // All three texts are taken over before hr is checked, so those handed out before a failing
    // call are freed too. The ones never filled are still null and become empty.
    const std::u16string url = TakeText(urlText);
    const std::u16string referenceUrl = TakeText(referenceText);
    const std::u16string dataFile = TakeText(dataFileText);
    if (FAILED(hr)) return hr;
    if (url.empty()) return E_INVALIDARG;
    // Both stay -1 when the result has no ICodePage, and reach the task as 0xFFFFFFFF after the
    // casts below.
    int32_t codePages[2] = {-1, -1};
    os::ComPtr<ICodePage> codePage;
    if (SUCCEEDED(os::ComPtr<IP2spTaskImporterResult>(result).As(&codePage)))
        (void)codePage->GetCodePage(&codePages[0], &codePages[1]);
    std::u16string name;
    std::u16string folder;
    zk::win32::GetFileName(&name, dataFile.c_str());
    zk::win32::GetFileFolder(&folder, dataFile.c_str());
    // The path comes from outside the program, so the folder must be absolute and the name a
    // single component. Otherwise the task could write somewhere other than the folder it shows.
    if (!zk::win32::IsAbsoluteFolder(folder.c_str()) || !zk::win32::IsSinglePathComponent(name))
        return E_INVALIDARG;
    // The values only point into the local strings above, which must outlive the BuildP2spTask
    // call.
    P2spTaskCreation values;
    values.url = url.c_str();
    values.urlCodePage = static_cast<uint32_t>(codePages[0]);
    values.referenceUrl = referenceUrl.c_str();
    values.referenceCodePage = static_cast<uint32_t>(codePages[1]);
    values.folder = folder.c_str();
    values.name = name.c_str();
    values.description = u"";
    os::ComPtr<CP2spTask> task;
    // The name is fixed here, because it has to go on matching the data file on disk even when it
    // equals the name derived from the URL.
    hr = BuildP2spTask(manager, values, true, &task);
    if (FAILED(hr)) return hr;
    (void)task->UpdateFileCreated(true);
    *ppTask = static_cast<ITask*>(task.Detach());
    return S_OK;
}

// The engine task.

HRESULT CP2spTask::CreateEngineTask(int32_t* pEngineTaskId) {
    // Gives the task an engine task in one of three ways: it adopts the one handed in, continues
    // from a temporary file or creates a new one. If the finished file is already on disk, it
    // reports success without an engine task.
    ZK_ASSERT_THREAD(m_thread);
    CP2spTaskExtra* extra = GetP2spExtra();
    if (!extra) {
        // An engine task handed in is this method's to deal with, so the early failures drop it
        // instead of leaving it with the caller.
        DropGivenEngineTask(pEngineTaskId);
        return kExtraNotLoaded;
    }
    CTaskBasic* basic = GetTaskBasic();
    if (pEngineTaskId && *pEngineTaskId != NoEngineTask) {
        HRESULT hr = EnsureStatusDetail();
        if (FAILED(hr)) {
            DropGivenEngineTask(pEngineTaskId);
            return hr;
        }
        // The exchange clears the caller's id as the task takes it over, so the engine task has
        // one owner.
        AdoptEngineTask(std::exchange(*pEngineTaskId, NoEngineTask));
        return S_OK;
    }
    // Marks the task as failed. The exits for a pending engine answer do not use it, so they leave
    // the status as it was.
    auto failTask = [&](HRESULT result) {
        if (basic) basic->SetStatus(TS_Failed);
        return result;
    };
    // The engine's files live in the save folder; no folder, no engine task
    // (its files would land in the working directory).
    if (!zk::win32::IsAbsoluteFolder(m_record.savePath.c_str())) return failTask(E_INVALIDARG);

    const bool fileCreated = (m_record.flags & kTaskRecordFileCreated) != 0;
    uint32_t previous = 0;
    (void)extra->GetPreviousStatus(&previous);
    // A task that was on standby and has no file yet cannot have a temporary file, so the test is
    // skipped. An imported task has its file flag set and is tested even from standby.
    const bool neverStarted = previous == TS_StandBy && !fileCreated;
    const TempFileAnswer temp = neverStarted ? TempFileAnswer::None : TestTempFile();
    uint32_t codePage = m_record.urlCodePage;
    const std::u16string url = DecodedUrl(&codePage);
    const std::u16string& folder = m_record.savePath;
    const std::u16string& name = m_record.name;
    P2spEngineTaskArgs args;
    // args holds pointers to the locals and to the record, so none of these may change or go away
    // before the engine call.
    args.url = &url;
    args.urlCodePage = codePage;
    args.referenceUrl = &m_record.referenceUrl;
    args.referenceCodePage = m_record.referenceUrlCodePage;
    args.description = &m_record.description;
    args.saveFolder = &folder;

    int32_t engineTask = NoEngineTask;
    HRESULT result = S_OK;
    if (temp == TempFileAnswer::Exists) {
        if (url.empty()) return failTask(E_FAIL);
        args.fileName = &name;
        const int32_t answer = CreateContinuedEngineTask(args, &engineTask);
        // The temporary file holds the download so far: a continuation that
        // fails keeps it, and the start fails instead of starting anew.
        if (answer == EngineResultPending) return E_FAIL;
        if (answer != 0) return failTask(E_FAIL);
    } else if (fileCreated) {
        // Only the engine's "no temporary file" makes the file on disk the
        // download's result or its temporary file disposable.
        if (temp == TempFileAnswer::Unknown) return failTask(E_FAIL);
        // The file flag is set and there is no temporary file. If the full path exists, the
        // download is already complete: OnSucceeded runs and S_OK is returned with no engine task
        // adopted.
        const std::u16string path = FullFilePath();
        if (!path.empty() && zk::win32::IsExistingFile(path.c_str())) {
            OnSucceeded();
            return S_OK;
        }
        (void)DeleteTempFile(path);
        // Returned at the end in place of S_OK, so the caller learns that a download which already
        // had a file starts over.
        result = kEngineTaskCreatedAnew;
    }

    // Still NoEngineTask unless the continuation above succeeded.
    if (engineTask == NoEngineTask) {
        std::u16string derived;
        if (FAILED(DerivedFileName(m_record.url, m_record.urlCodePage, &derived)))
            return failTask(E_FAIL);
        // With the name "a.zip", a derived name "a.zip" and no fixed flag, the engine gets no name
        // and chooses one. With the flag set, or with the name "b.zip", the task's own name is
        // passed.
        const bool engineNames =
            name.empty() || (!(m_record.p2spFlags & kP2spFileNameFixed) && name == derived);
        args.fileName = engineNames ? nullptr : &name;
        const int32_t answer = CreateNewEngineTask(args, &engineTask);
        if (answer != 0) {
            // A pending answer returns E_FAIL but leaves the status alone. Any other failure is
            // noted and fails the task.
            if (answer != EngineResultPending) {
                NoteEngineCreationAnswer(answer);
                failTask(E_FAIL);
            }
            return E_FAIL;
        }
    }

    // The engine task is not adopted yet, so on failure it must be deleted here, or nothing would
    // hold its id any more.
    HRESULT hr = EnsureStatusDetail();
    if (FAILED(hr)) {
        (void)CallEngine<&EngineFunctionTable::delete_task>(engineTask);
        return hr;
    }
    AdoptEngineTask(engineTask);
    return result;
}

}  // namespace ZkTorvane
