// The call sinks of the file, proxy and batch classes. Each turns its
// operation's callbacks into calls of the script's handler, pushing the object
// that reports (queried for its class's interface, nil when it has none) in
// the plain form first. Reference-counted; the operation keeps its sink until
// its last callback. Interface thread.
#pragma once

#include <cstdint>

#include "engine/KernelAsyncRequests.h"
#include "kernel/BatchCallbackTrackerInterfaces.h"
#include "kernel/ProxyVerifierInterfaces.h"
#include "kernel/batch/BatchFileAsyncOperatorInterfaces.h"
#include "script/runtime/LuaHostCallbackBase.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptObject.h"
#include "task/file/FileExistenceCheckerInterfaces.h"

namespace ZkTorvane {

// Pushes source's face Face under ClassName, then each of values as an
// integer: the count pushed.
template <class Face, const char* ClassName, class... Values>
int PushSourceAndValues(lua_State* L, os::IUnknown* source, Values... values) {
    PushQueriedInterfaceAsScriptObject<Face>(L, ClassName, source);
    (lua_pushinteger(L, static_cast<int32_t>(values)), ...);
    return 1 + static_cast<int>(sizeof...(values));
}

// A sink whose one event "Complete" pushes (source, result, cookie).
// Callback's one operation is Complete(Source*, result, cookie).
template <class Callback, class Source, class Face, const char* ClassName>
class CCompletionCallSink : public Callback, public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<Callback>;
    CCompletionCallSink() : CLuaHostCallbackBase<CScriptCallSlot>(kCompleteEventNames) {}

    // S_OK when the script's handler ran without error, else E_FAIL.
    HRESULT Complete(Source* source, HRESULT result, uint32_t cookie) override {
        return RaiseCall(0, [=](lua_State* L) {
            return PushSourceAndValues<Face, ClassName>(L, source, result, cookie);
        });
    }

protected:
    ~CCompletionCallSink() = default;
};

using CProxyVerifyCallSink = CCompletionCallSink<IVerifyProxyCallback, os::IUnknown, IProxyVerifier,
                                                 kProxyVerifierScriptClassName>;
using CFileExistenceCheckCallSink =
    CCompletionCallSink<IFileExistenceCheckCallback, IFileExistenceChecker, IFileExistenceChecker,
                        kFileExistenceCheckerScriptClassName>;

inline constexpr EventNameEntry kBatchFileOperationEventNames[] = {
    {0, u"Complete"}, {1, u"Changed"}, {2, u"ErrorOccured"}, {0, nullptr}};

// The batch file operator's sink: "Changed" and "ErrorOccured" push (operator,
// cookie), "Complete" (operator, result, cookie).
class CBatchFileOperationCallSink : public IBatchFileAsyncOperatorCallback,
                                    public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<IBatchFileAsyncOperatorCallback>;
    CBatchFileOperationCallSink()
        : CLuaHostCallbackBase<CScriptCallSlot>(kBatchFileOperationEventNames) {}

    HRESULT Changed(os::IUnknown* source, uint32_t cookie) override {
        return RaiseCall(1, [=](lua_State* L) { return Push(L, source, cookie); });
    }
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override {
        return RaiseCall(0, [=](lua_State* L) { return Push(L, source, result, cookie); });
    }
    HRESULT ErrorOccured(os::IUnknown* source, uint32_t cookie) override {
        return RaiseCall(2, [=](lua_State* L) { return Push(L, source, cookie); });
    }

protected:
    ~CBatchFileOperationCallSink() = default;

private:
    template <class... Values>
    static int Push(lua_State* L, os::IUnknown* source, Values... values) {
        return PushSourceAndValues<IBatchFileAsyncOperator, kBatchFileAsyncOperatorScriptClassName>(
            L, source, values...);
    }
};

inline constexpr EventNameEntry kBatchTrackEventNames[] = {
    {0, u"Complete"}, {1, u"ItemCalled"}, {0, nullptr}};

// TrackAsync's sink: "ItemCalled" pushes (tracker, cookie, item cookie),
// "Complete" (tracker, completion value, cookie).
class CBatchTrackCallSink : public IBatchCallbackTrackerCallback,
                            public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<IBatchCallbackTrackerCallback>;
    CBatchTrackCallSink() : CLuaHostCallbackBase<CScriptCallSlot>(kBatchTrackEventNames) {}

    HRESULT ItemCalled(IBatchCallbackTracker* tracker, uint32_t cookie,
                       uint32_t itemCookie) override {
        return RaiseCall(1, [=](lua_State* L) { return Push(L, tracker, cookie, itemCookie); });
    }
    HRESULT Complete(IBatchCallbackTracker* tracker, HRESULT result, uint32_t cookie) override {
        return RaiseCall(0, [=](lua_State* L) { return Push(L, tracker, result, cookie); });
    }

protected:
    ~CBatchTrackCallSink() = default;

private:
    template <class... Values>
    static int Push(lua_State* L, IBatchCallbackTracker* tracker, Values... values) {
        return PushSourceAndValues<IBatchCallbackTracker, kBatchCallbackTrackerScriptClassName>(
            L, tracker, values...);
    }
};

}  // namespace ZkTorvane
