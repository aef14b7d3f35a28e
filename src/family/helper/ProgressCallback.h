// The callbacks whose first operation reports progress and whose second,
// Complete, ends the request. CEngineRequest keeps any callback in the shape of
// a plain completion (its first operation), so these are asked again for their
// own interface before each call. Interface thread.
#pragma once

#include <cstdint>

#include "engine/EngineRequest.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

// The request's callback as Callback (null without one), and its source.
template <class Callback>
os::ComPtr<Callback> ProgressCallbackOf(CEngineRequest* request,
                                        os::ComPtr<os::IUnknown>* pSource) {
    os::ComPtr<os::IUnknown> callback;
    (void)request->GetCallback(callback.Put(), pSource->Put(), nullptr);
    os::ComPtr<Callback> typed;
    if (callback) (void)callback.As(&typed);
    return typed;
}

// The first operation (Progress, or another named) with (source, cookie). The
// call may delete the request: callers check a weak pointer afterwards.
template <class Callback, auto First = &Callback::Progress>
void CallProgress(CEngineRequest* request, uint32_t cookie) {
    os::ComPtr<os::IUnknown> source;
    if (auto callback = ProgressCallbackOf<Callback>(request, &source))
        (callback.Get()->*First)(source.Get(), cookie);
}

// Complete (source, result, cookie).
template <class Callback>
void CallComplete(CEngineRequest* request, HRESULT result, uint32_t cookie) {
    os::ComPtr<os::IUnknown> source;
    if (auto callback = ProgressCallbackOf<Callback>(request, &source))
        callback->Complete(source.Get(), result, cookie);
}

}  // namespace ZkTorvane
