// CDeferredSpeedLimitModeCall: a SetSpeedLimitMode made on another thread,
// carried to the interface thread with the interface-called message. Made by
// the calling thread; once posted it belongs to the message handler, which runs
// and deletes it. The kernel is not counted: its window, and with it every
// queued call, goes before the kernel does.
#pragma once

#include <cstdint>

#include "engine/DownloadInterface.h"
#include "kernel/TorvaneInterfaces.h"

namespace ZkTorvane {

class CDeferredSpeedLimitModeCall final : public CInterfaceCall {
public:
    CDeferredSpeedLimitModeCall(ITorvane* kernel, uint32_t mode) : m_kernel(kernel), m_mode(mode) {}

    // SetSpeedLimitMode(mode) on the kernel; answers its result. Interface thread.
    os::LRESULT Run(int* handled) override;

private:
    ITorvane* const m_kernel;
    const uint32_t m_mode;
};

}  // namespace ZkTorvane
