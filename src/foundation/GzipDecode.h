// Decodes one gzip file into another with zlib's gzip file functions. The
// functions come as a table so that a test can stand in for a library that
// lacks one; the kernel passes the zlib it is linked with. Any thread.
#pragma once

#include <cstdint>
#include <string_view>

struct gzFile_s;

namespace os {
class Event;
}

namespace ZkTorvane {

// GzipDecodeFile's answers.
enum GzipDecodeResult : int {
    kGzipDecoded = 1,
    // The source cannot be opened, a read failed or the stream ended early.
    kGzipSourceUnreadable = 2,
    // The target cannot be created (and nothing has its name), or a write failed.
    kGzipTargetFailed = 3,
    kGzipTargetExists = 4,
    kGzipFunctionMissing = 5,
    // The stop event was set before the end.
    kGzipStopped = 6,
};

struct GzipFunctions {
    gzFile_s* (*open)(const char* path, const char* mode);
    int (*read)(gzFile_s* file, void* buffer, unsigned size);
    int (*close)(gzFile_s* file);
};

// The gzip functions of the zlib this program is linked with.
const GzipFunctions& LinkedGzipFunctions();

// Decodes source into target, creating the target's folder when missing. With
// failIfExists the target must be new; otherwise an existing file is replaced.
// The target is never reached through a link. Data that is not gzip is copied
// as it is (zlib's transparent reading). On kGzipDecoded *pDecoded = the bytes
// written; on any other answer *pDecoded = 0 and no target is left behind (a
// file that existed before is kept for kGzipTargetExists). The source is never
// changed. stop, when given, is checked between reads. *pCreated, when given,
// is false until this call has created the target and again once it removed
// it: a caller whose check fails inside learns whether the file at target is
// its own. Any thread.
int GzipDecodeFile(std::u16string_view source, std::u16string_view target, bool failIfExists,
                   uint64_t* pDecoded, const os::Event* stop = nullptr,
                   const GzipFunctions& zlib = LinkedGzipFunctions(), bool* pCreated = nullptr);

}  // namespace ZkTorvane
