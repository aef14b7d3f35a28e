#include "script/taskmgr/TaskMgrScriptMethods.h"

#include <string>
#include <utility>
#include <vector>

#include "family/bt/BtTaskInterfaces.h"
#include "family/bt/import/BtTaskImporterInterfaces.h"
#include "family/bt/torrent/BtSeedFileInterfaces.h"
#include "family/emule/EmuleTaskImporterInterfaces.h"
#include "family/emule/EmuleTaskInterfaces.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "family/p2sp/import/P2spTaskImporterInterfaces.h"
#include "script/runtime/EventHolderMethods.h"
#include "script/runtime/HexKeyText.h"
#include "script/runtime/ScriptArguments.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "script/runtime/ScriptObject.h"
#include "script/runtime/ScriptValues.h"
#include "script/taskmgr/TaskMgrCallSinks.h"
#include "script/taskmgr/TaskMgrScriptHolder.h"
#include "task/model/Task.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

namespace {

// The holder of argument 1 (the argument error for any other value).
CTaskMgrScriptHolder* CheckTaskMgrHolder(lua_State* L) {
    return *static_cast<CTaskMgrScriptHolder**>(CheckScriptUserdata(L, 1, kTaskMgrScriptClassName));
}

// The task manager of argument 1.
ITaskMgr* CheckTaskMgr(lua_State* L) {
    CTaskMgrScriptHolder* holder = CheckTaskMgrHolder(L);
    return holder ? holder->TaskMgr() : nullptr;
}

// Queries taskMgr for ITaskMgr2 into *taskMgr2; on failure pushes the code
// (the method then returns its one value) and answers false.
bool QueryTaskMgr2(lua_State* L, ITaskMgr* taskMgr, os::ComPtr<ITaskMgr2>* taskMgr2) {
    const HRESULT hr = taskMgr->QueryInterface(ITaskMgr2::kIid, taskMgr2->PutVoid());
    if (SUCCEEDED(hr)) return true;
    PushResultCode(L, hr);
    return false;
}

template <auto Sink>
int AttachSinkEvent(lua_State* L) {
    CTaskMgrScriptHolder* holder = CheckTaskMgrHolder(L);
    if (!holder) return 0;
    auto& sink = holder->*Sink;
    return AttachHolderEvent(L, holder->TaskMgr(), &sink, sink.Listener());
}

template <auto Sink>
int DetachSinkEvent(lua_State* L) {
    CTaskMgrScriptHolder* holder = CheckTaskMgrHolder(L);
    if (!holder) return 0;
    auto& sink = holder->*Sink;
    return DetachHolderEvent(L, holder->TaskMgr(), &sink, sink.Listener());
}

// An optional code page: -1 when absent or nil.
uint32_t OptCodePage(lua_State* L, int arg) { return OptScriptInt32(L, arg, 0xFFFFFFFFu); }

// The code pages at arg and arg + 1; the second is read only when the first
// is given.
std::pair<uint32_t, uint32_t> OptCodePages(lua_State* L, int arg) {
    const bool hasFirst = lua_type(L, arg) > LUA_TNIL;
    const uint32_t first = OptCodePage(L, arg);
    return {first, hasFirst ? OptCodePage(L, arg + 1) : 0xFFFFFFFFu};
}

// Pushes the code and, on success, the created family task as its ITask in
// the holder form under className.
template <class Family>
int PushCreatedTask(lua_State* L, HRESULT hr, const os::ComPtr<Family>& created,
                    const char* className) {
    os::ComPtr<ITask> task;
    if (SUCCEEDED(hr) && created) (void)created.As(&task);
    return PushCodeAndObject<ScriptForm::Holder>(L, hr, task.Get(), className);
}

// A creation from one object: the task manager's create makes a family task
// from the Source at argument 2 (of sourceClass, in Form); the code and the
// task under taskClass.
template <ScriptForm Form, class Source, class Family>
int CreateTaskFrom(lua_State* L, HRESULT (ITaskMgr::*create)(Source*, Family**),
                   const char* sourceClass, const char* taskClass) {
    ITaskMgr* taskMgr = CheckTaskMgr(L);
    if (!taskMgr) return 0;
    auto* source = static_cast<Source*>(CheckScriptObject(L, 2, sourceClass, Form));
    os::ComPtr<Family> created;
    const HRESULT hr = (taskMgr->*create)(source, created.Put());
    return PushCreatedTask(L, hr, created, taskClass);
}

// Pointers to the texts, valid while texts lives.
std::vector<const char16_t*> TextPointers(const std::vector<std::u16string>& texts) {
    std::vector<const char16_t*> pointers;
    pointers.reserve(texts.size());
    for (const std::u16string& text : texts) pointers.push_back(text.c_str());
    return pointers;
}

template <class I>
I* CheckPlainArg(lua_State* L, int arg, const char* className) {
    return static_cast<I*>(CheckScriptObject(L, arg, className, ScriptForm::Plain));
}

// Makes a Sink that pushes the holder's TaskMgr object.
template <class Sink>
auto MakeSinkOf(CTaskMgrScriptHolder* holder) {
    return [holder] { return os::ComObject<Sink>::Create(holder); };
}

// CreateP2spTask(url, referenceUrl, savePath, name, description
// [, urlCodePage [, referenceCodePage]]): the code and the new task under the
// P2SP task class.
int CreateP2spTask(lua_State* L) {
    ITaskMgr* taskMgr = CheckTaskMgr(L);
    if (!taskMgr) return 0;
    const std::u16string url = CheckScriptString(L, 2);
    const std::u16string reference = CheckScriptString(L, 3);
    const std::u16string folder = CheckScriptString(L, 4);
    const std::u16string name = CheckScriptString(L, 5);
    const std::u16string description = CheckScriptString(L, 6);
    const auto [urlCodePage, referenceCodePage] = OptCodePages(L, 7);
    os::ComPtr<ITaskMgr2> taskMgr2;
    if (!QueryTaskMgr2(L, taskMgr, &taskMgr2)) return 1;
    os::ComPtr<IP2spTask> p2sp;
    const HRESULT hr =
        taskMgr2->CreateP2spTaskEx(url.c_str(), reference.c_str(), folder.c_str(), name.c_str(),
                                   description.c_str(), urlCodePage, referenceCodePage, p2sp.Put());
    return PushCreatedTask(L, hr, p2sp, kP2spTaskScriptClassName);
}

// CreatePreDownloadP2spTask(url, referenceUrl [, urlCodePage
// [, referenceCodePage]]): the code and the new task under the P2SP task class.
int CreatePreDownloadP2spTask(lua_State* L) {
    ITaskMgr* taskMgr = CheckTaskMgr(L);
    if (!taskMgr) return 0;
    const std::u16string url = CheckScriptString(L, 2);
    const std::u16string reference = CheckScriptString(L, 3);
    const auto [urlCodePage, referenceCodePage] = OptCodePages(L, 4);
    os::ComPtr<ITaskMgr2> taskMgr2;
    if (!QueryTaskMgr2(L, taskMgr, &taskMgr2)) return 1;
    os::ComPtr<IP2spTask> p2sp;
    const HRESULT hr = taskMgr2->CreatePreDownloadP2spTaskEx(
        url.c_str(), reference.c_str(), urlCodePage, referenceCodePage, p2sp.Put());
    return PushCreatedTask(L, hr, p2sp, kP2spTaskScriptClassName);
}

// CreateImportedP2spTask(importerResult): the code and the P2SP task.
int CreateImportedP2spTask(lua_State* L) {
    return CreateTaskFrom<ScriptForm::Plain>(L, &ITaskMgr::CreateImportedP2spTask,
                                             kP2spTaskImporterResultScriptClassName,
                                             kP2spTaskScriptClassName);
}

// CreateBtTask(seedFilePath, seedFileInfo, savePath, name, indexes, trackers):
// the code and the task under the BitTorrent task class. Indexes and trackers
// are each one value or a table of them.
int CreateBtTask(lua_State* L) {
    ITaskMgr* taskMgr = CheckTaskMgr(L);
    if (!taskMgr) return 0;
    const std::u16string seedFile = CheckScriptString(L, 2);
    auto* info = CheckPlainArg<IBtSeedFileInfo>(L, 3, kBtSeedFileInfoScriptClassName);
    const std::u16string folder = CheckScriptString(L, 4);
    const std::u16string name = CheckScriptString(L, 5);
    const std::vector<uint32_t> indexes = CheckScriptIntegerList(L, 6);
    const std::vector<std::u16string> trackers = CheckScriptStringList(L, 7);
    const std::vector<const char16_t*> trackerPointers = TextPointers(trackers);
    os::ComPtr<IBtTask> bt;
    const HRESULT hr =
        taskMgr->CreateBtTask(seedFile.c_str(), info, folder.c_str(), name.c_str(), indexes.data(),
                              static_cast<uint32_t>(indexes.size()), trackerPointers.data(),
                              static_cast<uint32_t>(trackerPointers.size()), bt.Put());
    return PushCreatedTask(L, hr, bt, kBtTaskScriptClassName);
}

// CreateImportedBtTask(importerResult, seedFileInfo, indexes, trackers): the
// code and the BitTorrent task.
int CreateImportedBtTask(lua_State* L) {
    ITaskMgr* taskMgr = CheckTaskMgr(L);
    if (!taskMgr) return 0;
    auto* result = CheckPlainArg<IBtTaskImporterResult>(L, 2, kBtTaskImporterResultScriptClassName);
    auto* info = CheckPlainArg<IBtSeedFileInfo>(L, 3, kBtSeedFileInfoScriptClassName);
    const std::vector<uint32_t> indexes = CheckScriptIntegerList(L, 4);
    const std::vector<std::u16string> trackers = CheckScriptStringList(L, 5);
    const std::vector<const char16_t*> trackerPointers = TextPointers(trackers);
    os::ComPtr<IBtTask> bt;
    const HRESULT hr = taskMgr->CreateImportedBtTask(
        result, info, indexes.data(), static_cast<uint32_t>(indexes.size()), trackerPointers.data(),
        static_cast<uint32_t>(trackerPointers.size()), bt.Put());
    return PushCreatedTask(L, hr, bt, kBtTaskScriptClassName);
}

// CreateEmuleTask(ed2kUrl, referenceUrl, savePath, name, description): the
// code and the task under the eD2k task class.
int CreateEmuleTask(lua_State* L) {
    ITaskMgr* taskMgr = CheckTaskMgr(L);
    if (!taskMgr) return 0;
    const std::u16string link = CheckScriptString(L, 2);
    const std::u16string reference = CheckScriptString(L, 3);
    const std::u16string folder = CheckScriptString(L, 4);
    const std::u16string name = CheckScriptString(L, 5);
    const std::u16string description = CheckScriptString(L, 6);
    os::ComPtr<IEmuleTask> emule;
    const HRESULT hr = taskMgr->CreateEmuleTask(link.c_str(), reference.c_str(), folder.c_str(),
                                                name.c_str(), description.c_str(), emule.Put());
    return PushCreatedTask(L, hr, emule, kEmuleTaskScriptClassName);
}

// CreateImportedEmuleTask(importerResult): the code and the eD2k task.
int CreateImportedEmuleTask(lua_State* L) {
    return CreateTaskFrom<ScriptForm::Plain>(L, &ITaskMgr::CreateImportedEmuleTask,
                                             kEmuleTaskImporterResultScriptClassName,
                                             kEmuleTaskScriptClassName);
}

// CreateDuplicatedTask(task): the code and the copy under the Task class.
int CreateDuplicatedTask(lua_State* L) {
    return CreateTaskFrom<ScriptForm::Holder>(L, &ITaskMgr::CreateDuplicatedTask,
                                              kTaskScriptClassName, kTaskScriptClassName);
}

// The TaskBasic objects of the list at arg.
std::vector<ITaskBasic*> CheckBasicList(lua_State* L, int arg) {
    std::vector<ITaskBasic*> basics;
    for (os::IUnknown* object :
         CheckScriptObjectList(L, arg, kTaskBasicScriptClassName, ScriptForm::Plain))
        basics.push_back(static_cast<ITaskBasic*>(object));
    return basics;
}

// DestroyTaskAsync(tasks, mode, handler, cookie): the code; no values for an
// empty table.
int DestroyTaskAsync(lua_State* L) {
    CTaskMgrScriptHolder* holder = CheckTaskMgrHolder(L);
    if (!holder) return 0;
    std::vector<ITaskBasic*> basics = CheckBasicList(L, 2);
    const uint32_t mode = CheckScriptInt32(L, 3);
    if (basics.empty()) return 0;
    os::ComPtr<ITaskMgr2> taskMgr2;
    if (!QueryTaskMgr2(L, holder->TaskMgr(), &taskMgr2)) return 1;
    return CallScriptAsync<CDestroyTaskCallSink>(
        L, 4,
        [&](os::IUnknown* callback, uint32_t cookie) {
            return taskMgr2->DestroyTaskAsync(basics.data(), static_cast<uint32_t>(basics.size()),
                                              mode, callback, cookie);
        },
        MakeSinkOf<CDestroyTaskCallSink>(holder));
}

// LoadInitiallyAsync(handler, cookie): the code.
int LoadInitiallyAsync(lua_State* L) {
    CTaskMgrScriptHolder* holder = CheckTaskMgrHolder(L);
    if (!holder) return 0;
    return CallScriptAsync<CLoadInitiallyCallSink>(
        L, 2,
        [&](os::IUnknown* callback, uint32_t cookie) {
            return holder->TaskMgr()->LoadInitiallyAsync(callback, cookie);
        },
        MakeSinkOf<CLoadInitiallyCallSink>(holder));
}

// LoadTaskAsync(tasks, level, handler, cookie): the code. The handler is
// bound before the table is read, and the cookie is required, also without a
// handler.
int LoadTaskAsync(lua_State* L) {
    CTaskMgrScriptHolder* holder = CheckTaskMgrHolder(L);
    if (!holder) return 0;
    os::ComPtr<CLoadTaskCallSink> sink;
    int results = 0;
    if (!BindScriptSink(L, 4, MakeSinkOf<CLoadTaskCallSink>(holder), &sink, &results))
        return results;
    luaL_checktype(L, 2, LUA_TTABLE);
    std::vector<ITaskBasic*> basics = CheckBasicList(L, 2);
    const uint32_t level = lua_toboolean(L, 3) ? 1 : 0;
    const uint32_t cookie = CheckScriptInt32(L, 5);
    os::IUnknown* callback = sink ? static_cast<os::IUnknown*>(sink.Get()) : nullptr;
    PushResultCode(
        L, holder->TaskMgr()->LoadTaskAsync(basics.data(), static_cast<uint32_t>(basics.size()),
                                            level, callback, sink ? cookie : 0));
    return 1;
}

// EnumTask(kind): the code and the enumerator.
int EnumTask(lua_State* L) {
    ITaskMgr* taskMgr = CheckTaskMgr(L);
    if (!taskMgr) return 0;
    const auto kind = static_cast<int32_t>(CheckScriptInt32(L, 2));
    os::ComPtr<IEnumTask> enumerator;
    const HRESULT hr = taskMgr->EnumTask(kind, enumerator.Put());
    return PushCodeAndObject<ScriptForm::Holder>(L, hr, enumerator.Get(), kEnumTaskScriptClassName);
}

// A binary key as the search takes it; aligned for the text pointer it
// travels as.
struct alignas(8) BinaryKey {
    uint8_t bytes[20];
};

// The key bytes of the binary key kinds, 0 for the text kinds.
constexpr size_t BinaryKeySize(uint32_t kind) { return kind == 1 ? 20 : kind == 2 ? 16 : 0; }

// FindTaskAsync(kind, keys, scope, handler, cookie): the code; no values for
// an empty key table. Keys of kinds 1 and 2 are hexadecimal (DecodeHexKey):
// one it refuses answers E_INVALIDARG and nothing is searched.
int FindTaskAsync(lua_State* L) {
    CTaskMgrScriptHolder* holder = CheckTaskMgrHolder(L);
    if (!holder) return 0;
    const uint32_t kind = CheckScriptInt32(L, 2);
    const uint32_t scope = CheckScriptInt32(L, 4);
    const std::vector<std::u16string> texts = CheckScriptStringList(L, 3);
    if (texts.empty()) return 0;
    const size_t keySize = BinaryKeySize(kind);
    std::vector<BinaryKey> binaryKeys(keySize > 0 ? texts.size() : 0);
    std::vector<const char16_t*> keys;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (keySize == 0) {
            keys.push_back(texts[i].c_str());
            continue;
        }
        if (!DecodeHexKey(texts[i], keySize, binaryKeys[i].bytes)) {
            PushResultCode(L, E_INVALIDARG);
            return 1;
        }
        keys.push_back(reinterpret_cast<const char16_t*>(binaryKeys[i].bytes));
    }
    os::ComPtr<ITaskMgr2> taskMgr2;
    if (!QueryTaskMgr2(L, holder->TaskMgr(), &taskMgr2)) return 1;
    // The sink learns the kind before the handler is bound, to push found keys
    // in the form they were given.
    return CallScriptAsync<CFindTaskCallSink>(
        L, 5,
        [&](os::IUnknown* callback, uint32_t cookie) {
            return taskMgr2->FindTaskAsync(kind, keys.data(), static_cast<uint32_t>(keys.size()),
                                           scope, callback, cookie);
        },
        [holder, kind] {
            os::ComPtr<CFindTaskCallSink> sink = os::ComObject<CFindTaskCallSink>::Create(holder);
            if (sink) sink->SetKeyKind(kind);
            return sink;
        });
}

// GetTaskFromId(id): the code and the task's TaskBasic.
int GetTaskFromId(lua_State* L) {
    ITaskMgr* taskMgr = CheckTaskMgr(L);
    if (!taskMgr) return 0;
    const uint64_t id = CheckScriptInt64(L, 2);
    os::ComPtr<ITaskBasic> basic;
    const HRESULT hr = taskMgr->GetTaskFromId(id, basic.Put());
    return PushCodeAndObject<ScriptForm::Plain>(L, hr, basic.Get(), kTaskBasicScriptClassName);
}

#define ZK_EVENT_PAIR(Name, member)                                       \
    {"Attach" Name, AttachSinkEvent<&CTaskMgrScriptHolder::member>, 0}, { \
        "Detach" Name, DetachSinkEvent<&CTaskMgrScriptHolder::member>, 0  \
    }

}  // namespace

const ZKLRT_Method kTaskMgrScriptMethods[] = {
    ZK_EVENT_PAIR("TaskMgrEvent", taskMgrEvents),
    ZK_EVENT_PAIR("TaskBasicEvent", taskBasicEvents),
    ZK_EVENT_PAIR("TaskEvent", taskEvents),
    ZK_EVENT_PAIR("TaskStatusDetailEvent", taskStatusDetailEvents),
    ZK_EVENT_PAIR("P2spTaskEvent", p2spTaskEvents),
    ZK_EVENT_PAIR("P2spTaskStatusDetailEvent", p2spTaskStatusDetailEvents),
    ZK_EVENT_PAIR("BtTaskEvent", btTaskEvents),
    ZK_EVENT_PAIR("BtTaskStatusDetailEvent", btTaskStatusDetailEvents),
    ZK_EVENT_PAIR("BtFileEvent", btFileEvents),
    ZK_EVENT_PAIR("EmuleTaskEvent", emuleTaskEvents),
    ZK_EVENT_PAIR("EmuleTaskStatusDetailEvent", emuleTaskStatusDetailEvents),
    ZK_EVENT_PAIR("TaskExtraChannelInfoEvent", taskExtraChannelInfoEvents),
    {"CreateP2spTask", CreateP2spTask, 0},
    {"CreatePreDownloadP2spTask", CreatePreDownloadP2spTask, 0},
    {"CreateImportedP2spTask", CreateImportedP2spTask, 0},
    {"CreateBtTask", CreateBtTask, 0},
    {"CreateImportedBtTask", CreateImportedBtTask, 0},
    {"CreateEmuleTask", CreateEmuleTask, 0},
    {"CreateImportedEmuleTask", CreateImportedEmuleTask, 0},
    {"CreateDuplicatedTask", CreateDuplicatedTask, 0},
    {"DestroyTaskAsync", DestroyTaskAsync, 0},
    {"LoadInitiallyAsync", LoadInitiallyAsync, 0},
    {"LoadTaskAsync", LoadTaskAsync, 0},
    {"EnumTask", EnumTask, 0},
    {"FindTaskAsync", FindTaskAsync, 0},
    {"GetTaskFromId", GetTaskFromId, 0},
    ZK_EVENT_PAIR("TaskExtraEvent", taskExtraEvents),
    ZK_EVENT_PAIR("TaskFileOperatorEvent", taskFileOperatorEvents),
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
