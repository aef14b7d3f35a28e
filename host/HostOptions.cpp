/*
 * Turns the command line into a HostOptions in one pass from left to right. Each leading option
 * takes the next argument as its value, the first argument that is no option becomes the script,
 * and the rest are kept for it unread. The first error ends the pass with nullopt and a reason.
 */
#include "HostOptions.h"

#include <charconv>
#include <string_view>

namespace ZkHost {

namespace {

// The whole text must be digits that fit 64 bits: "10s", "-1" and " 5" all fail.
bool ParseNumber(std::string_view text, uint64_t* pValue) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *pValue);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::optional<HostOptions> ParseHostOptions(int argc, char** argv, std::string* pError) {
    HostOptions options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option.empty() || option[0] != '-') break;
        // Tested before the value check because it takes no value. It lets a script whose name
        // starts with a dash be given.
        if (option == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) {
            *pError = "option " + std::string(option) + " needs a value";
            return std::nullopt;
        }
        const std::string_view value = argv[++i];
        if (option == "--timeout") {
            uint64_t seconds = 0;
            // The limit of 31536000 seconds, 365 days, also makes the cast to 32 bits below
            // lossless.
            if (!ParseNumber(value, &seconds) || seconds > 86400 * 365) {
                *pError = "--timeout takes a number of seconds";
                return std::nullopt;
            }
            options.timeoutSeconds = static_cast<uint32_t>(seconds);
        } else if (option == "--engine-progress") {
            const size_t comma = value.find(',');
            uint64_t step = 0;
            uint64_t size = 0;
            if (comma == std::string_view::npos || !ParseNumber(value.substr(0, comma), &step) ||
                !ParseNumber(value.substr(comma + 1), &size)) {
                *pError = "--engine-progress takes STEP,SIZE";
                return std::nullopt;
            }
            options.progressStep = step;
            options.progressFileSize = size;
        } else if (option == "--key-file") {
            if (value.empty()) {
                *pError = "--key-file takes a path";
                return std::nullopt;
            }
            options.keyFile = value;
        } else if (option == "--storage") {
            options.storage = value;
        } else {
            *pError = "unknown option " + std::string(option);
            return std::nullopt;
        }
    }
    if (i >= argc) {
        *pError = "no script given";
        return std::nullopt;
    }
    options.script = argv[i++];
    options.args.assign(argv + i, argv + argc);
    return options;
}

}  // namespace ZkHost
