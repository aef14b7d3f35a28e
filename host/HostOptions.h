// The command line of torvane-host: [options] SCRIPT [ARGS].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZkHost {

struct HostOptions {
    // Seconds the whole run may take; 0: no limit.
    uint32_t timeoutSeconds = 0;
    // --engine-progress STEP,SIZE: bytes per task query and the default file size.
    std::optional<uint64_t> progressStep;
    std::optional<uint64_t> progressFileSize;
    std::string keyFile;
    std::string storage;
    std::string script;
    std::vector<std::string> args;
};

// The options of argv, or nullopt with the reason in *pError.
std::optional<HostOptions> ParseHostOptions(int argc, char** argv, std::string* pError);

}  // namespace ZkHost
