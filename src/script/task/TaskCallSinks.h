// The call sinks of the asynchronous methods of the task classes: the one
// event "Complete" calls the script with the source that reports, the result
// code and the cookie. The source is pushed queried for its class's face,
// nil when the source is null or lacks it: the TaskBasic for start, stop and
// load; the extra for play dispatch, failure code and acceleration; the file
// operator for its four requests. Reference-counted; the operation keeps a
// sink until it has reported. Interface thread.
#pragma once

#include <cstdint>

#include "script/runtime/LuaHostCallbackBase.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptObjectCasts.h"
#include "task/extra/AccelerationSupportedCallback.h"
#include "task/extra/DispatchStrategySupportRequest.h"
#include "task/extra/FailureDetailRequest.h"
#include "task/fileop/CdnResourceCountRequest.h"
#include "task/fileop/PlayUrlRequest.h"
#include "task/fileop/VipResourceInfoListRequest.h"
#include "task/fileop/VipResourceInfoStatusRequest.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/model/TaskExtraInterfaces.h"
#include "task/model/TaskFileOperatorInterfaces.h"
#include "task/request/TaskRequestInterfaces.h"

namespace ZkTorvane {

template <class Callback, class Face, ScriptForm Form, const char* ClassName>
class CSourceCallSink : public Callback, public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<Callback>;
    CSourceCallSink() : CLuaHostCallbackBase<CScriptCallSlot>(kCompleteEventNames) {}

    // S_OK when the script's handler ran without error, else E_FAIL.
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override {
        return RaiseCall(0, [source, result, cookie](lua_State* L) {
            os::ComPtr<Face> face;
            if (source) (void)source->QueryInterface(Face::kIid, face.PutVoid());
            (void)PushInScriptForm<Form>(L, ClassName, face.Get());
            lua_pushinteger(L, static_cast<int32_t>(result));
            lua_pushinteger(L, static_cast<int32_t>(cookie));
            return 3;
        });
    }

protected:
    ~CSourceCallSink() = default;
};

template <class Callback>
using CTaskCallSink =
    CSourceCallSink<Callback, ITaskBasic, ScriptForm::Plain, kTaskBasicScriptClassName>;
using CTaskStartCallSink = CTaskCallSink<ITaskStartCallback>;
using CTaskStopCallSink = CTaskCallSink<ITaskStopCallback>;
using CTaskLoadCallSink = CTaskCallSink<ITaskLoadCallback>;

template <class Callback>
using CTaskExtraCallSink =
    CSourceCallSink<Callback, ITaskExtra, ScriptForm::Holder, kTaskExtraScriptClassName>;
using CPlayDispatchSupportedCallSink = CTaskExtraCallSink<IPlayDispatchSupportedCallback>;
using CFailureErrorCodeCallSink = CTaskExtraCallSink<IFailureErrorCodeCallback>;
using CAccelerationSupportedCallSink = CTaskExtraCallSink<IAccelerationSupportedCallback>;

template <class Callback>
using CFileOperatorCallSink = CSourceCallSink<Callback, ITaskFileOperator, ScriptForm::Plain,
                                              kTaskFileOperatorScriptClassName>;
using CPlayUrlCallSink = CFileOperatorCallSink<IPlayUrlCallback>;
using CVipResourceInfoStatusCallSink = CFileOperatorCallSink<IVipResourceInfoStatusCallback>;
using CVipResourceInfoListCallSink = CFileOperatorCallSink<IVipResourceInfoListCallback>;
using CCdnResourceCountCallSink = CFileOperatorCallSink<ICdnResourceCountCallback>;

}  // namespace ZkTorvane
