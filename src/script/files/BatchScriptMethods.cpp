/*
 * Lets Lua scripts drive a batch callback tracker and a batch file operator. Each function checks
 * the class of argument 1, borrows the interface pointer held by that value, converts the other
 * arguments, makes one interface call and pushes its result code followed by the outputs. A value
 * that was already collected yields a null pointer, and the function then returns no values. The
 * asynchronous methods wrap the script's handler in a call sink, through which later events come
 * back to the script.
 */
#include "script/files/BatchScriptMethods.h"

#include <string>

#include "kernel/BatchCallbackTrackerInterfaces.h"
#include "kernel/batch/BatchFileAsyncOperatorInterfaces.h"
#include "platform/text/Bstr.h"
#include "script/files/FileCallSinks.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptMethodSupport.h"

namespace ZkTorvane {

namespace {

constexpr auto kPlain = ScriptForm::Plain;

// The interface of argument 1 when it is a value of ClassName (the argument
// error for another value); null once the value was collected.
template <class I, const char* ClassName>
I* CheckPlain(lua_State* L) {
    void* value = CheckScriptUserdata(L, 1, ClassName);
    return static_cast<I*>(PlainObjectOf(*static_cast<void**>(value)));
}

// BatchCallbackTracker.

IBatchCallbackTracker* CheckTracker(lua_State* L) {
    return CheckPlain<IBatchCallbackTracker, kBatchCallbackTrackerScriptClassName>(L);
}

// TrackAsync(handler, cookie): the item calls and the completion due reach
// the handler before the code is returned.
int TrackAsync(lua_State* L) {
    IBatchCallbackTracker* tracker = CheckTracker(L);
    if (!tracker) return 0;
    // Argument 2 is where the handler begins and the cookie follows it, so in
    // tracker:TrackAsync(h, 9) the cookie is 9. The lambda receives the finished sink and makes
    // the actual call; it captures locals by reference and is therefore good only for the duration
    // of this call.
    return CallScriptAsync<CBatchTrackCallSink>(L, 2, [&](os::IUnknown* callback, uint32_t cookie) {
        return tracker->TrackAsync(callback, cookie);
    });
}

int RegisterItem(lua_State* L) {
    IBatchCallbackTracker* tracker = CheckTracker(L);
    if (!tracker) return 0;
    uint32_t cookie = 0;
    // A script registers an item without an object, hence the null first argument. The item is
    // known by the returned cookie alone.
    const HRESULT hr = tracker->RegisterItem(nullptr, &cookie);
    PushResultCode(L, hr);
    // A failed registration gives the script 0 in place of whatever the call left in the cookie,
    // so two results are returned either way.
    lua_pushinteger(L, static_cast<int32_t>(FAILED(hr) ? 0 : cookie));
    return 2;
}

int UnregisterItem(lua_State* L) {
    IBatchCallbackTracker* tracker = CheckTracker(L);
    // The argument is read before the null test, so a missing or wrong cookie is an argument error
    // even when the tracker value was already collected. The other methods with plain arguments
    // keep this order.
    const uint32_t cookie = CheckScriptInt32(L, 2);
    if (!tracker) return 0;
    PushResultCode(L, tracker->UnregisterItem(cookie));
    return 1;
}

int UnregisterAllItem(lua_State* L) {
    IBatchCallbackTracker* tracker = CheckTracker(L);
    if (!tracker) return 0;
    PushResultCode(L, tracker->UnregisterAllItem());
    return 1;
}

int SetItemCalled(lua_State* L) {
    IBatchCallbackTracker* tracker = CheckTracker(L);
    const uint32_t cookie = CheckScriptInt32(L, 2);
    const uint32_t first = CheckScriptInt32(L, 3);
    const uint32_t second = CheckScriptInt32(L, 4);
    if (!tracker) return 0;
    // Scripts report two numbers and no result object, so null is passed for it. A negative number
    // travels as its 32-bit pattern: -1 is stored as 0xFFFFFFFF, and the cast in GetItemCalledInfo
    // turns it back into -1.
    PushResultCode(L, tracker->SetItemCalled(cookie, nullptr, first, second));
    return 1;
}

// GetItemCalledInfo(cookie): the code and the two values (0 and 0 until the
// item is called); the result object stays with the tracker.
int GetItemCalledInfo(lua_State* L) {
    IBatchCallbackTracker* tracker = CheckTracker(L);
    const uint32_t cookie = CheckScriptInt32(L, 2);
    if (!tracker) return 0;
    os::IUnknown* result = nullptr;
    uint32_t first = 0;
    uint32_t second = 0;
    // Before the item is called the code is 1, a success code that is not S_OK, so scripts can
    // tell "not yet called" from an item called with 0 and 0.
    PushResultCode(L, tracker->GetItemCalledInfo(cookie, &result, &first, &second));
    lua_pushinteger(L, static_cast<int32_t>(first));
    lua_pushinteger(L, static_cast<int32_t>(second));
    return 3;
}

// BatchFileAsyncOperator.

IBatchFileAsyncOperator* CheckOperator(lua_State* L) {
    return CheckPlain<IBatchFileAsyncOperator, kBatchFileAsyncOperatorScriptClassName>(L);
}

// An optional path: "" when absent or nil.
std::u16string OptPath(lua_State* L, int arg) {
    // Lua numbers an absent argument -1 and nil 0, so one comparison covers both. Any other type
    // goes to the string check, which means false is not taken as "absent".
    return lua_type(L, arg) > LUA_TNIL ? CheckScriptString(L, arg) : u"";
}

// An optional size: -1 when absent or nil, else the number truncated.
uint64_t OptSize(lua_State* L, int arg) {
    // The default is the unsigned form of -1. A script that passes 1234.9 gets 1234.
    return lua_type(L, arg) > LUA_TNIL ? CheckScriptInt64(L, arg) : UINT64_MAX;
}

int AddFile(lua_State* L) {
    IBatchFileAsyncOperator* batch = CheckOperator(L);
    const std::u16string source = CheckScriptString(L, 2);
    const std::u16string destination = CheckScriptString(L, 3);
    // The two paths are required, while the size may be left out and is then passed on as -1.
    const uint64_t size = OptSize(L, 4);
    if (!batch) return 0;
    PushResultCode(L, batch->AddFile(source.c_str(), destination.c_str(), size));
    return 1;
}

int RemoveFile(lua_State* L) {
    IBatchFileAsyncOperator* batch = CheckOperator(L);
    const std::u16string source = CheckScriptString(L, 2);
    const std::u16string destination = CheckScriptString(L, 3);
    if (!batch) return 0;
    PushResultCode(L, batch->RemoveFile(source.c_str(), destination.c_str()));
    return 1;
}

int DoOperationAsync(lua_State* L) {
    IBatchFileAsyncOperator* batch = CheckOperator(L);
    if (!batch) return 0;
    // The returned code tells only how the start went. Progress, errors and the final result
    // arrive through the sink's Changed, ErrorOccured and Complete events, each carrying the
    // cookie given here.
    return CallScriptAsync<CBatchFileOperationCallSink>(
        L, 2, [&](os::IUnknown* callback, uint32_t cookie) {
            return batch->DoOperationAsync(callback, cookie);
        });
}

int Stop(lua_State* L) {
    IBatchFileAsyncOperator* batch = CheckOperator(L);
    if (!batch) return 0;
    PushResultCode(L, batch->Stop());
    return 1;
}

int SetControl(lua_State* L) {
    IBatchFileAsyncOperator* batch = CheckOperator(L);
    const uint32_t control = CheckScriptInt32(L, 2);
    if (!batch) return 0;
    PushResultCode(L, batch->SetControl(control));
    return 1;
}

// One body for both size getters: the member pointer is a template argument, so each instantiation
// is an ordinary C function that fits the method table. The size is pushed even when the call
// fails, and is 0 unless the call wrote it.
template <auto Method>
int GetSize(lua_State* L) {
    IBatchFileAsyncOperator* batch = CheckOperator(L);
    if (!batch) return 0;
    uint64_t size = 0;
    PushResultCode(L, (batch->*Method)(&size));
    PushScriptUInt64(L, size);
    return 2;
}

int GetFileStatus(lua_State* L) {
    IBatchFileAsyncOperator* batch = CheckOperator(L);
    // Unlike AddFile, all three arguments may be omitted: batch:GetFileStatus() asks with two
    // empty paths and the size -1.
    const std::u16string source = OptPath(L, 2);
    const std::u16string destination = OptPath(L, 3);
    const uint64_t size = OptSize(L, 4);
    if (!batch) return 0;
    uint32_t status = 0;
    PushResultCode(L, batch->GetFileStatus(source.c_str(), destination.c_str(), size, &status));
    lua_pushinteger(L, static_cast<int32_t>(status));
    return 2;
}

// GetErrorInfo(): always five values: code, error, both paths ("" when
// none) and the size.
int GetErrorInfo(lua_State* L) {
    IBatchFileAsyncOperator* batch = CheckOperator(L);
    if (!batch) return 0;
    uint32_t error = 0;
    os::BSTR source = nullptr;
    os::BSTR destination = nullptr;
    uint64_t size = 0;
    // Every output has a start value, so all five results can be pushed without looking at the
    // code. A null path is pushed as an empty text, and both strings are freed after their pushes.
    PushResultCode(L, batch->GetErrorInfo(&error, &source, &destination, &size));
    lua_pushinteger(L, static_cast<int32_t>(error));
    PushScriptBstr(L, source);
    PushScriptBstr(L, destination);
    PushScriptUInt64(L, size);
    os::SysFreeString(source);
    os::SysFreeString(destination);
    return 5;
}

}  // namespace

// The names are what scripts call and the null row ends the table, so a new method needs a row
// above it.
const ZKLRT_Method kBatchCallbackTrackerScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},    {"TrackAsync", TrackAsync, 0},
    {"RegisterItem", RegisterItem, 0},           {"UnregisterItem", UnregisterItem, 0},
    {"UnregisterAllItem", UnregisterAllItem, 0}, {"SetItemCalled", SetItemCalled, 0},
    {"GetItemCalledInfo", GetItemCalledInfo, 0}, {nullptr, nullptr, 0},
};

const ZKLRT_Method kBatchFileAsyncOperatorScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"AddFile", AddFile, 0},
    {"RemoveFile", RemoveFile, 0},
    {"DoOperationAsync", DoOperationAsync, 0},
    {"Stop", Stop, 0},
    {"SetControl", SetControl, 0},
    {"GetTotalFileSize", GetSize<&IBatchFileAsyncOperator::GetTotalFileSize>, 0},
    {"GetCompleteFileSize", GetSize<&IBatchFileAsyncOperator::GetCompleteFileSize>, 0},
    {"GetFileStatus", GetFileStatus, 0},
    {"GetErrorInfo", GetErrorInfo, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
