// What the fuzz targets that drive the engine share: the engine loaded and
// initialised once, before the first input, or the run ends at once.
#pragma once

#include <cstdlib>

#include "engine/DownloadInterface.h"

namespace zk::fuzz {

inline void StartEngineOrAbort() {
    if (!ZkTorvane::CDownloadInterface::Load()) std::abort();
    const te_proxy_record config{};
    if (ZkTorvane::CDownloadInterface::Functions().init_u(&config) != TE_OK) std::abort();
}

}  // namespace zk::fuzz
