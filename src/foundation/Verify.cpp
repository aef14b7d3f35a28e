/*
 * Throws the os::VerifyFailure that a failed ZK_VERIFY ends in.
 */
#include "foundation/Verify.h"

#include "platform/VerifyFailure.h"

namespace zk::win32 {

void RaiseVerifyFailure(const char* expression, const std::string& detail, const char* file,
                        uint32_t line, const char* function) {
    // A null function name is passed on as an empty string.
    throw os::VerifyFailure(expression, detail, file, line, function ? function : "");
}

}  // namespace zk::win32
