// IAccelerationSupportedCallback: how RequestAccelerationSupportedAsync
// reports. Every task accepts acceleration, so the extra answers at once: the
// callback hears (extra, S_OK, cookie) before the request returns.
// Interface thread.
#pragma once

#include "engine/RequestCallback.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

struct IAccelerationSupportedCallback : IEngineRequestCallback {
    static constexpr os::IID kIid = os::MakeGuid("94F29F62-5BDC-41FD-B8BF-41B2269CD696");

protected:
    ~IAccelerationSupportedCallback() = default;
};

}  // namespace ZkTorvane
