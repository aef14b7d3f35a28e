// What the engine library's tests share: a fresh engine, initialised as the
// kernel initialises it.
#pragma once

#include "transfer_engine.h"
#include "transfer_engine_control.h"

namespace te_test {

// False when the reset was refused or init_u failed.
inline bool ResetInitialised() {
    if (te_ctl_reset() != 1) return false;
    const te_proxy_record config{};
    return init_u(&config) == TE_OK;
}

}  // namespace te_test
