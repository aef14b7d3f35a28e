/*
 * Keeps one error number per thread and translates errno values into it, so a failure on one
 * thread does not overwrite the number another thread is about to read.
 */
#include "platform/base/LastError.h"

#include <cerrno>

namespace os {
namespace {
thread_local uint32_t t_lastError = 0;
}

uint32_t GetLastError() { return t_lastError; }
void SetLastError(uint32_t error) { t_lastError = error; }

uint32_t SetLastErrorFromErrno(int error) {
    uint32_t mapped;
    switch (error) {
        // Zero is stored like any other result, so mapping a success clears an earlier error.
        case 0:
            mapped = 0;
            break;
        case ENOENT:
            mapped = kErrorFileNotFound;
            break;
        case ENOTDIR:
            mapped = kErrorPathNotFound;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            mapped = kErrorAccessDenied;
            break;
        case ENOMEM:
            mapped = kErrorNotEnoughMemory;
            break;
        case EEXIST:
            mapped = kErrorAlreadyExists;
            break;
        case ENOTEMPTY:
            mapped = kErrorDirNotEmpty;
            break;
        case ENAMETOOLONG:
            mapped = kErrorFilenameExceedsRange;
            break;
        case EXDEV:
            mapped = kErrorNotSameDevice;
            break;
        case EINVAL:
            mapped = kErrorInvalidParameter;
            break;
        case ENOEXEC:
            mapped = kErrorBadExeFormat;
            break;
        case EILSEQ:
            mapped = kErrorNoUnicodeTranslation;
            break;
        default:
            // An errno without a counterpart above is kept recognisable by adding 0x10000, which
            // puts it past the named error numbers: EIO, 5 on Linux, becomes 0x10005 and cannot be
            // taken for kErrorAccessDenied, also 5.
            mapped = 0x10000u + static_cast<uint32_t>(error);
            break;
    }
    t_lastError = mapped;
    return mapped;
}

}  // namespace os
