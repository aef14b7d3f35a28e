/*
 * Takes a mode change back to the kernel on its interface thread.
 */
#include "kernel/settings/DeferredSpeedLimitModeCall.h"

namespace ZkTorvane {

os::LRESULT CDeferredSpeedLimitModeCall::Run(int* /*handled*/) {
    return m_kernel->SetSpeedLimitMode(m_mode);
}

}  // namespace ZkTorvane
