/*
 * Binds a BT task, its extra face, its status detail and its single files to script methods. Most
 * entries are Face templates; the functions written out here handle string lists, groups of texts
 * and steps from one object to another. Arrays that come from the task go back through the
 * matching Release method once copied into Lua, while strings made here are freed here after the
 * call. Task, extra and detail are holder values whose tables have no "__gc"; a file is a plain
 * value and has one.
 */
#include <string>
#include <vector>

#include "family/bt/BtTaskInterfaces.h"
#include "family/bt/BtTaskStatusDetailInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "script/family/FamilyScriptMethods.h"
#include "script/family/FamilyScriptSupport.h"
#include "task/model/Task.h"
#include "task/model/TaskFileOperatorInterfaces.h"

namespace ZkTorvane {

namespace {

// The form must agree between the push and the read. GetFile pushes files as plain and File reads
// them as plain; GetFileTask pushes tasks as holders and Task reads them as holders. A new push of
// either class has to use the same form.
constexpr auto kHolder = ScriptForm::Holder;
constexpr auto kPlain = ScriptForm::Plain;

using Task = ScriptFace<kBtTaskScriptClassName, kHolder>;
using Extra = ScriptFace<kBtTaskExtraScriptClassName, kHolder>;
using Detail = ScriptFace<kBtTaskStatusDetailScriptClassName, kHolder>;
using File = ScriptFace<kBtFileScriptClassName, kPlain>;

// SetTrackerUrl(urls): each URL in a string of its own, freed after the call.
int SetTrackerUrl(lua_State* L) {
    os::ComPtr<IBtTask> task = Task::Get<IBtTask>(L);
    if (!task) return 0;
    const std::vector<std::u16string> urls = CheckScriptStringList(L, 2);
    // These raw strings have no owner but the loop at the end. Reserving first means no push_back
    // has to reallocate, and so fail, while they are outstanding.
    std::vector<os::BSTR> texts;
    texts.reserve(urls.size());
    for (const std::u16string& url : urls) texts.push_back(os::SysAllocString(url));
    // An empty list goes down as null with a count of 0, because data() on an empty vector need
    // not be null.
    PushResultCode(L, task->SetTrackerUrl(texts.empty() ? nullptr : texts.data(),
                                          static_cast<uint32_t>(texts.size())));
    for (os::BSTR text : texts) os::SysFreeString(text);
    return 1;
}

// GetTrackerUrl(): the code {, the URLs}; a null URL leaves its index empty.
int GetTrackerUrl(lua_State* L) {
    os::ComPtr<IBtTask> task = Task::Get<IBtTask>(L);
    if (!task) return 0;
    os::BSTR* urls = nullptr;
    uint32_t count = 0;
    PushResultCode(L, task->GetTrackerUrl(&urls, &count));
    // Whether there is something to read and release is judged by the pointer, not by the code.
    if (!urls) return 1;
    // An array without entries still has to be given back. The script then gets the code alone,
    // not an empty table.
    if (count == 0) {
        (void)task->ReleaseTrackerUrl(urls, count);
        return 1;
    }
    lua_createtable(L, 0, 0);
    for (uint32_t i = 0; i < count; ++i) {
        // Skipping keeps the other URLs at their own positions. With three URLs and the second
        // null, the table has entries 1 and 3 and a hole at 2, so a script should not count on the
        // # operator here.
        if (!urls[i]) continue;
        PushScriptBstr(L, urls[i]);
        // Lua counts from 1, hence i + 1. The call pops the text, which leaves the table on top
        // again for the next round and for the return.
        lua_rawseti(L, -2, static_cast<int>(i) + 1);
    }
    (void)task->ReleaseTrackerUrl(urls, count);
    return 2;
}

// SetSeedUrlInfo(seed, reference, statistics): the code. The scoped strings live until the
// function returns, so all three pointers stay valid throughout the call.
int SetSeedUrlInfo(lua_State* L) {
    os::ComPtr<IBtTaskExtra> extra = Extra::Get<IBtTaskExtra>(L);
    if (!extra) return 0;
    const CScopedBstr seed = CheckScriptBstr(L, 2);
    const CScopedBstr reference = CheckScriptBstr(L, 3);
    const CScopedBstr statistics = CheckScriptBstr(L, 4);
    PushResultCode(L, extra->SetSeedUrlInfo(seed.Get(), reference.Get(), statistics.Get()));
    return 1;
}

// GetSeedUrlInfo(): the code [, three texts, each nil when null or empty].
int GetSeedUrlInfo(lua_State* L) {
    os::ComPtr<IBtTaskExtra> extra = Extra::Get<IBtTaskExtra>(L);
    if (!extra) return 0;
    // All three start as null so that the loop can free each one, whether or not the call filled
    // it.
    os::BSTR texts[3] = {};
    const HRESULT hr = extra->GetSeedUrlInfo(&texts[0], &texts[1], &texts[2]);
    PushResultCode(L, hr);
    // The loop runs on failure too, as it also does the freeing. On success each round pushes
    // exactly one value, and that makes the fixed count of 4 right: with only the second text
    // empty the script gets the code, the first text, nil and the third.
    for (os::BSTR& text : texts) {
        if (SUCCEEDED(hr)) {
            // A null string has length 0, so one test serves both null and empty.
            if (os::SysStringLen(text) > 0)
                PushScriptBstr(L, text);
            else
                lua_pushnil(L);
        }
        os::SysFreeString(text);
    }
    return SUCCEEDED(hr) ? 4 : 1;
}

// GetFile(index): the code {, the file}.
int GetFile(lua_State* L) {
    os::ComPtr<IBtTaskExtra> extra = Extra::Get<IBtTaskExtra>(L);
    if (!extra) return 0;
    const uint32_t index = CheckScriptInt32(L, 2);
    os::ComPtr<IBtFile> file;
    PushResultCode(L, extra->GetFile(index, file.Put()));
    // The count is 1 or 2, depending on whether a file came back, not on the code.
    return 1 + PushObjectIfAny<kPlain>(L, file.Get(), kBtFileScriptClassName);
}

// GetTask(): the code [, the task].
int GetFileTask(lua_State* L) {
    os::ComPtr<IBtFile> file = File::Get<IBtFile>(L);
    if (!file) return 0;
    os::ComPtr<IBtTask> task;
    const HRESULT hr = file->GetTask(task.Put());
    PushResultCode(L, hr);
    if (FAILED(hr)) return 1;
    // The value is made over the object's ITask face but carries the BT task class name. The
    // methods above ask for IBtTask again through Task::Get.
    return 1 + PushFaceIfAny<kHolder, ITask>(L, task.Get(), kBtTaskScriptClassName);
}

}  // namespace

// GetBasedObject gives the same task under the general task class, where the methods not special
// to BT are reached. GetDownloadFile names its Release method beside the getter, and the two must
// stay a pair.
const ZKLRT_Method kBtTaskScriptMethods[] = {
    {"GetBasedObject", GetBasedScriptObject<kBtTaskScriptClassName, kTaskScriptClassName, kHolder>,
     0},
    {"IsSeedFileCopied", FaceCode<Task, &IBtTask::IsSeedFileCopied>, 0},
    {"GetSeedFileFullPath", FaceText<Task, &IBtTask::GetSeedFileFullPath>, 0},
    {"SetDownloadFile", FaceSetIntegerArray<Task, &IBtTask::SetDownloadFile>, 0},
    {"GetDownloadFile",
     FaceIntegerArray<Task, &IBtTask::GetDownloadFile, &IBtTask::ReleaseDownloadFile>, 0},
    {"SetTrackerUrl", SetTrackerUrl, 0},
    {"GetTrackerUrl", GetTrackerUrl, 0},
    {"StartSeeding", FaceCode<Task, &IBtTask::StartSeeding>, 0},
    {"SetDisplayName", FaceSetText<Task, &IBtTask::SetDisplayName>, 0},
    {"GetDisplayName", FaceText<Task, &IBtTask::GetDisplayName>, 0},
    {nullptr, nullptr, 0},
};

// The two file orders are separate lists, each with its own setter, getter and Release method;
// giving an array to the other list's Release would break the pairing. GetMaxTemporaryFileSize is
// declared by IBtTaskExtra2, unlike the other members named here.
const ZKLRT_Method kBtTaskExtraScriptMethods[] = {
    {"GetBasedObject",
     GetBasedScriptObject<kBtTaskExtraScriptClassName, kTaskExtraScriptClassName, kHolder>, 0},
    {"GetFile", GetFile, 0},
    {"GetFileCount", FaceInteger<Extra, &IBtTaskExtra::GetFileCount>, 0},
    {"GetInfoId", FaceHex<Extra, &IBtTaskExtra::GetInfoId>, 0},
    {"SetSeedUrlInfo", SetSeedUrlInfo, 0},
    {"GetSeedUrlInfo", GetSeedUrlInfo, 0},
    {"SetDownloadFileOrder", FaceSetIntegerArray<Extra, &IBtTaskExtra::SetDownloadFileOrder>, 0},
    {"GetDownloadFileOrder",
     FaceIntegerArray<Extra, &IBtTaskExtra::GetDownloadFileOrder,
                      &IBtTaskExtra::ReleaseDownloadFileOrder>,
     0},
    {"SetPlayDispatchDownloadFileOrder",
     FaceSetIntegerArray<Extra, &IBtTaskExtra::SetPlayDispatchDownloadFileOrder>, 0},
    {"GetPlayDispatchDownloadFileOrder",
     FaceIntegerArray<Extra, &IBtTaskExtra::GetPlayDispatchDownloadFileOrder,
                      &IBtTaskExtra::ReleasePlayDispatchDownloadFileOrder>,
     0},
    {"TrackFile", FaceSetFlag<Extra, &IBtTaskExtra::TrackFile>, 0},
    {"IsFileTracked", FaceCode<Extra, &IBtTaskExtra::IsFileTracked>, 0},
    {"GetMaxTemporaryFileSize", FaceUInt64<Extra, &IBtTaskExtra2::GetMaxTemporaryFileSize, true>,
     0},
    {nullptr, nullptr, 0},
};

// The counts are plain integers, but GetP2spTransferingFile returns an array and so needs its
// Release method as well.
const ZKLRT_Method kBtTaskStatusDetailScriptMethods[] = {
    {"GetBasedObject",
     GetBasedScriptObject<kBtTaskStatusDetailScriptClassName, kTaskStatusDetailScriptClassName,
                          kHolder>,
     0},
    {"GetUsingResourceCount", FaceInteger<Detail, &IBtTaskStatusDetail::GetUsingResourceCount>, 0},
    {"GetTotalResourceCount", FaceInteger<Detail, &IBtTaskStatusDetail::GetTotalResourceCount>, 0},
    {"GetConnectedSeedPeerCount",
     FaceInteger<Detail, &IBtTaskStatusDetail::GetConnectedSeedPeerCount>, 0},
    {"GetConnectedBtPeerCount", FaceInteger<Detail, &IBtTaskStatusDetail::GetConnectedBtPeerCount>,
     0},
    {"GetTotalBtPeerCount", FaceInteger<Detail, &IBtTaskStatusDetail::GetTotalBtPeerCount>, 0},
    {"GetHealthyGrade", FaceInteger<Detail, &IBtTaskStatusDetail::GetHealthyGrade>, 0},
    {"GetP2spTransferingFile",
     FaceIntegerArray<Detail, &IBtTaskStatusDetail::GetP2spTransferingFile,
                      &IBtTaskStatusDetail::ReleaseP2spTransferingFile>,
     0},
    {nullptr, nullptr, 0},
};

// GetTask leads back from a file to its task as a holder value. The "__gc" entry releases only the
// file's own reference.
const ZKLRT_Method kBtFileScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetTask", GetFileTask, 0},
    {"GetIndex", FaceInteger<File, &IBtFile::GetIndex>, 0},
    {"GetPrimitiveIndex", FaceInteger<File, &IBtFile::GetPrimitiveIndex>, 0},
    {"GetStatus", FaceInteger<File, &IBtFile::GetStatus>, 0},
    {"IsDownloadFile", FaceCode<File, &IBtFile::IsDownloadFile>, 0},
    {"GetFileName", FaceText<File, &IBtFile::GetFileName, true>, 0},
    {"GetFilePath", FaceText<File, &IBtFile::GetFilePath, true>, 0},
    {"GetFileSize", FaceUInt64<File, &IBtFile::GetFileSize>, 0},
    {"GetReceiveValidSize", FaceUInt64<File, &IBtFile::GetReceiveValidSize>, 0},
    {"GetCid", FaceHex<File, &IBtFile::GetCid>, 0},
    {"GetGcid", FaceHex<File, &IBtFile::GetGcid>, 0},
    {"GetFileOperator",
     FaceObject<File, &IBtFile::GetFileOperator, ITaskFileOperator4,
                kTaskFileOperatorScriptClassName, true, kPlain, ITaskFileOperator>,
     0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
