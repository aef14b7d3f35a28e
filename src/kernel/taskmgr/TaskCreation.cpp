/*
 * Turns the arguments of each creation call into what the task's family needs, lets the family
 * make the task and sends the result through FinishCreation, which announces it and hands it out.
 * The creating methods check the thread first, then the arguments, then whether the kernel is
 * ready, so bad arguments are answered as such even before start-up. The duplicate differs: it
 * asks for a loaded source task instead of a ready kernel.
 */
#include "kernel/taskmgr/TaskCreation.h"

#include <span>
#include <string>
#include <vector>

#include "family/bt/BtTask.h"
#include "family/emule/EmuleDownloadHelper.h"
#include "family/emule/EmuleTask.h"
#include "family/p2sp/P2spTask.h"
#include "foundation/KernelResults.h"
#include "task/core/TaskT.h"

namespace ZkTorvane {

namespace {

bool IsEmpty(const char16_t* text) { return !text || !*text; }

// Null becomes an empty string, since a std::u16string must not be built from a null pointer.
std::u16string TextOf(const char16_t* text) { return text ? std::u16string(text) : u""; }

// A null array gives an empty list whatever count says. Null entries stay as empty strings, so the
// result keeps the array's length and positions.
std::vector<std::u16string> TextsOf(const char16_t* const* texts, uint32_t count) {
    std::vector<std::u16string> out;
    if (!texts) return out;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) out.push_back(TextOf(texts[i]));
    return out;
}

}  // namespace

CTaskCreation::CTaskCreation(ITaskMgr* manager, ITorvaneInternal* owner, IP2spTaskServices* p2sp,
                             CBtTaskOwner services, const CTaskKeeper* keeper,
                             CTaskMgrEventFirer* events)
    : m_manager(manager),
      m_owner(owner),
      m_p2sp(p2sp),
      m_services(services),
      m_keeper(keeper),
      m_events(events) {}

void CTaskCreation::FireCreated(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    m_events->List<ITaskBasicEvents>().Fire(&ITaskBasicEvents::Initialized, basic);
    m_events->List<ITaskMgrEvents>().Fire(&ITaskMgrEvents::TaskCreated, m_manager,
                                          static_cast<ITaskBasic*>(basic));
}

// made is a reference because callers fill it through made.Put() in the first argument of the same
// call; a copy could be taken before the task is in it. Both interfaces are fetched before the
// events fire, so a failure here announces nothing and leaves *ppOut untouched. During the events
// typed already holds the task, but *ppOut is still null.
template <class I>
HRESULT CTaskCreation::FinishCreation(HRESULT hr, os::ComPtr<ITask>& made, I** ppOut) {
    if (FAILED(hr)) return hr;
    os::ComPtr<I> typed;
    hr = made.As(&typed);
    if (FAILED(hr)) return hr;
    os::ComPtr<ITaskBasic> basic;
    hr = made->GetBasic(basic.Put());
    if (FAILED(hr)) return hr;
    FireCreated(os::ImplementationOf<CTaskBasic>(basic.Get()));
    *ppOut = typed.Detach();
    return S_OK;
}

HRESULT CTaskCreation::CreateP2sp(const char16_t* url, const char16_t* referenceUrl,
                                  const char16_t* folder, const char16_t* name,
                                  const char16_t* description, uint32_t urlCodePage,
                                  uint32_t referenceCodePage, IP2spTask** ppTask) {
    ZK_ASSERT_THREAD(m_thread);
    // *ppTask must be null on entry, so a pointer the caller still holds is not overwritten.
    // folder, name and description may be empty but not null; referenceUrl is passed on unchecked.
    if (!ppTask || *ppTask || IsEmpty(url) || !folder || !name || !description) return E_INVALIDARG;
    if (!m_owner->IsAsyncInitialized()) return kKernelNotReady;
    P2spTaskCreation creation;
    creation.url = url;
    creation.urlCodePage = urlCodePage;
    creation.referenceUrl = referenceUrl;
    creation.referenceCodePage = referenceCodePage;
    creation.folder = folder;
    creation.name = name;
    creation.description = description;
    os::ComPtr<ITask> made;
    return FinishCreation(CreateNewP2spTask(m_p2sp, creation, made.Put()), made, ppTask);
}

HRESULT CTaskCreation::CreatePreDownloadP2sp(const char16_t* url, const char16_t* referenceUrl,
                                             uint32_t urlCodePage, uint32_t referenceCodePage,
                                             IP2spTask** ppTask) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppTask || *ppTask || IsEmpty(url)) return E_INVALIDARG;
    if (!m_owner->IsAsyncInitialized()) return kKernelNotReady;
    os::ComPtr<ITask> made;
    return FinishCreation(
        ZkTorvane::CreatePreDownloadP2spTask(m_p2sp, url, urlCodePage, referenceUrl,
                                             referenceCodePage, made.Put()),
        made, ppTask);
}

HRESULT CTaskCreation::CreateImportedP2spTask(IP2spTaskImporterResult* result, IP2spTask** ppTask) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppTask || *ppTask || !result) return E_INVALIDARG;
    if (!m_owner->IsAsyncInitialized()) return kKernelNotReady;
    os::ComPtr<ITask> made;
    return FinishCreation(ZkTorvane::CreateImportedP2spTask(m_p2sp, result, made.Put()), made,
                          ppTask);
}

HRESULT CTaskCreation::CreateBtTask(const char16_t* seedFile, IBtSeedFileInfo* info,
                                    const char16_t* folder, const char16_t* name,
                                    const uint32_t* indexes, uint32_t indexCount,
                                    const char16_t* const* trackers, uint32_t trackerCount,
                                    IBtTask** ppTask) {
    ZK_ASSERT_THREAD(m_thread);
    // name and trackers may be null and then count as empty. An indexCount of 0 passes here, but
    // not in CreateImportedBtTask.
    if (!ppTask || *ppTask || !seedFile || !info || !folder || !indexes) return E_INVALIDARG;
    if (!m_owner->IsAsyncInitialized()) return kKernelNotReady;
    // Kept in a named local so that the strings outlive the family's creation call below.
    const std::vector<std::u16string> trackerUrls = TextsOf(trackers, trackerCount);
    BtTaskCreation creation;
    creation.seedFile = seedFile;
    creation.info = info;
    creation.saveFolder = folder;
    creation.name = TextOf(name);
    // The span only views the caller's array, so indexes must point to indexCount readable
    // entries.
    creation.selected = std::span<const uint32_t>(indexes, indexCount);
    creation.trackers = trackerUrls;
    os::ComPtr<ITask> made;
    return FinishCreation(CreateNewBtTask(m_services, creation, made.Put()), made, ppTask);
}

HRESULT CTaskCreation::CreateImportedBtTask(IBtTaskImporterResult* result, IBtSeedFileInfo* info,
                                            const uint32_t* indexes, uint32_t indexCount,
                                            const char16_t* const* trackers, uint32_t trackerCount,
                                            IBtTask** ppTask) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppTask || *ppTask || !result || !info || !indexes || indexCount == 0) return E_INVALIDARG;
    if (!m_owner->IsAsyncInitialized()) return kKernelNotReady;
    const std::vector<std::u16string> trackerUrls = TextsOf(trackers, trackerCount);
    // seedFile, saveFolder and name keep their defaults here; the importer's result goes to the
    // family beside this record.
    BtTaskCreation creation;
    creation.info = info;
    creation.selected = std::span<const uint32_t>(indexes, indexCount);
    creation.trackers = trackerUrls;
    os::ComPtr<ITask> made;
    return FinishCreation(ZkTorvane::CreateImportedBtTask(m_services, result, creation, made.Put()),
                          made, ppTask);
}

HRESULT CTaskCreation::CreateEmuleTask(const char16_t* link, const char16_t* referenceUrl,
                                       const char16_t* folder, const char16_t* name,
                                       const char16_t* description, IEmuleTask** ppTask) {
    ZK_ASSERT_THREAD(m_thread);
    // Only a null link is refused; an empty one goes on to the family, unlike the empty url in
    // CreateP2sp.
    if (!ppTask || *ppTask || !link || !folder || !name || !description) return E_INVALIDARG;
    if (!m_owner->IsAsyncInitialized()) return kKernelNotReady;
    // The helper's configuration folder, or the save folder without a usable one.
    std::u16string configuration;
    if (CEmuleDownloadHelper* helper = GetEmuleDownloadHelperInstance())
        configuration = helper->GetConfigurationPath();
    // A path of one character, such as a lone separator, counts as unusable just like an empty
    // one.
    if (configuration.size() <= 1) configuration = folder;
    EmuleTaskCreation creation;
    creation.link = link;
    creation.referenceUrl = referenceUrl;
    creation.description = description;
    creation.savePath = folder;
    // Points into configuration, which must stay alive and unchanged until CreateNewEmuleTask
    // returns.
    creation.configurationPath = configuration.c_str();
    creation.name = name;
    os::ComPtr<ITask> made;
    return FinishCreation(CreateNewEmuleTask(m_services.manager, creation, made.Put()), made,
                          ppTask);
}

HRESULT CTaskCreation::CreateImportedEmuleTask(IEmuleTaskImporterResult* result,
                                               IEmuleTask** ppTask) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppTask || *ppTask || !result) return E_INVALIDARG;
    if (!m_owner->IsAsyncInitialized()) return kKernelNotReady;
    os::ComPtr<ITask> made;
    return FinishCreation(
        ZkTorvane::CreateImportedEmuleTask(m_services.manager, result, made.Put()), made, ppTask);
}

HRESULT CTaskCreation::CreateDuplicatedTask(ITask* task, ITask** ppCopy) {
    ZK_ASSERT_THREAD(m_thread);
    if (!task || !ppCopy || *ppCopy) return E_INVALIDARG;
    os::ComPtr<ITaskBasic> basicFace;
    HRESULT hr = task->GetBasic(basicFace.Put());
    if (FAILED(hr)) return hr;
    // Only the loaded task object of a basic the keeper holds is duplicated.
    CTaskBasic* basic = m_keeper->FindKept(basicFace.Get());
    // FindKept gives null for a basic the keeper does not hold, which is answered as a bad
    // argument.
    if (!basic) return E_INVALIDARG;
    CTaskT* source = basic->GetTaskObject();
    if (!source) return kTaskObjectNotLoaded;
    // A kept basic is not enough: task must be the very object the basic has loaded, compared by
    // identity and not by task id.
    if (!os::IsSameObject(static_cast<ITask*>(source), task)) return E_INVALIDARG;
    // Checked before Duplicate, with a result of its own, so the caller can tell a missing extra
    // part from a task object that is not loaded.
    if (!source->GetExtraCore()) return kExtraNotLoaded;
    os::ComPtr<ITask> copy;
    hr = source->Duplicate(&copy);
    if (FAILED(hr)) return hr;
    // hr is a success here. The copy takes the same last steps as a new task, so listeners hear
    // Initialized and TaskCreated for it too.
    return FinishCreation(hr, copy, ppCopy);
}

}  // namespace ZkTorvane
