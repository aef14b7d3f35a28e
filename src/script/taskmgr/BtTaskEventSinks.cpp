/*
 * Turns BitTorrent task and file notifications into calls of script handlers. Each one gives
 * RaiseWith an event index and a function that pushes the task or file, and returns its result to
 * the notifier.
 */
#include "script/taskmgr/BtTaskEventSinks.h"

#include "family/bt/BtTaskInterfaces.h"
#include "script/runtime/ScriptObject.h"

namespace ZkTorvane {

namespace {

// The BitTorrent class holds the task's ITask face (its parent's methods read it).
void PushBtTaskArgument(lua_State* L, IBtTask* task) {
    PushQueriedHolderAsScriptObject<ITask>(L, kBtTaskScriptClassName, task);
}

}  // namespace

HRESULT CBtTaskEventSink::Raise(uint32_t index, IBtTask* task) {
    return RaiseWith(index, [task](lua_State* L) { PushBtTaskArgument(L, task); });
}

HRESULT CBtTaskEventSink::ExtraPropertyChanged(IBtTask* task, uint32_t property) {
    return RaiseWith(
        4, [task](lua_State* L) { PushBtTaskArgument(L, task); }, property);
}

HRESULT CBtFileEventSink::Raise(uint32_t index, IBtFile* file) {
    return RaiseWith(index, [file](lua_State* L) {
        PushInterfaceAsScriptObject(L, kBtFileScriptClassName, file);
    });
}

// The numbers must agree with the indexes the sink's methods raise, such as 5 for SeedingFailed.
// The end is marked by the null name, since 0 is also a real index.
const EventNameEntry CBtTaskEventSink::kNames[] = {
    {0, u"SeedFileCopied"},       {1, u"DownloadFileChanged"},
    {2, u"TrackerUrlChanged"},    {3, u"FileTrackedChanged"},
    {4, u"ExtraPropertyChanged"}, {5, u"SeedingFailed"},
    {6, u"DisplayNameChanged"},   {0, nullptr}};
const EventNameEntry CBtFileEventSink::kNames[] = {
    {0, u"DownloadChanged"},         {1, u"P2spTransferingChanged"}, {2, u"StatusChanged"},
    {3, u"ReceiveValidSizeChanged"}, {4, u"CidGcidReceived"},        {0, nullptr}};

}  // namespace ZkTorvane
