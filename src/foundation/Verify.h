// The system's internal consistency failure: a check that no outside condition
// can reach failed. It throws os::VerifyFailure, which the message, timer and
// interface boundaries catch, so one failed check fails one operation.
#pragma once

#include <cstdint>
#include <string>

namespace zk::win32 {

[[noreturn]] void RaiseVerifyFailure(const char* expression, const std::string& detail,
                                     const char* file, uint32_t line, const char* function = "");

}  // namespace zk::win32

#define ZK_VERIFY(cond, detail)                                                             \
    do {                                                                                    \
        if (!(cond))                                                                        \
            ::zk::win32::RaiseVerifyFailure(#cond, (detail), __FILE__, __LINE__, __func__); \
    } while (0)
