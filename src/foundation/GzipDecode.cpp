#include "foundation/GzipDecode.h"

#include <zlib.h>

#include <string>

#include "foundation/FileUtil.h"
#include "foundation/PathUtil.h"
#include "platform/base/LastError.h"
#include "platform/file/FileWriter.h"
#include "platform/file/NativePath.h"
#include "platform/sync/Sync.h"

namespace ZkTorvane {
namespace {

constexpr unsigned kReadSize = 4096;

// Reads the whole stream into the writer: kGzipDecoded or the failure.
int CopyStream(const GzipFunctions& zlib, gzFile_s* in, os::FileWriter* out, const os::Event* stop,
               uint64_t* pDecoded) {
    char buffer[kReadSize];
    for (;;) {
        if (stop && stop->IsSet()) return kGzipStopped;
        const int n = zlib.read(in, buffer, kReadSize);
        if (n < 0) return kGzipSourceUnreadable;
        if (n == 0) return kGzipDecoded;
        if (!out->Write(buffer, static_cast<size_t>(n))) return kGzipTargetFailed;
        *pDecoded += static_cast<uint64_t>(n);
    }
}

}  // namespace

const GzipFunctions& LinkedGzipFunctions() {
    static const GzipFunctions kLinked = {&gzopen, &gzread, &gzclose};
    return kLinked;
}

int GzipDecodeFile(std::u16string_view source, std::u16string_view target, bool failIfExists,
                   uint64_t* pDecoded, const os::Event* stop, const GzipFunctions& zlib,
                   bool* pCreated) {
    *pDecoded = 0;
    if (pCreated) *pCreated = false;
    if (!zlib.open || !zlib.read || !zlib.close) return kGzipFunctionMissing;
    // The path's own bytes: a name outside the "ANSI" code page still opens.
    const auto native = os::NativePathOrFail(source);
    if (!native) return kGzipSourceUnreadable;
    // A target no native name matches (a NUL inside) must not get a folder made
    // from the part before the NUL.
    if (!os::NativePathOrFail(target)) return kGzipTargetFailed;
    gzFile_s* in = zlib.open(native->c_str(), "rb");
    if (!in) return kGzipSourceUnreadable;

    std::u16string folder;
    zk::win32::GetFileFolder(&folder, std::u16string(target).c_str());
    if (!folder.empty()) (void)zk::win32::CreateDirectoryTree(folder.c_str());
    os::FileWriter out;
    const auto mode =
        failIfExists ? os::FileWriter::Mode::kCreateNew : os::FileWriter::Mode::kReplace;
    if (!out.Create(target, mode)) {
        const bool exists = os::GetLastError() == os::kErrorFileExists;
        (void)zlib.close(in);
        return exists ? kGzipTargetExists : kGzipTargetFailed;
    }
    if (pCreated) *pCreated = true;

    uint64_t decoded = 0;
    int result = CopyStream(zlib, in, &out, stop, &decoded);
    // gzread hands back what it has of a truncated stream and ends as if complete;
    // only gzclose tells (Z_BUF_ERROR), so its answer decides too.
    if (zlib.close(in) != Z_OK && result == kGzipDecoded) result = kGzipSourceUnreadable;
    if (!out.Close() && result == kGzipDecoded) result = kGzipTargetFailed;
    if (result != kGzipDecoded) {
        out.Discard();
        if (pCreated) *pCreated = false;
        return result;
    }
    *pDecoded = decoded;
    return kGzipDecoded;
}

}  // namespace ZkTorvane
