// Gzip data from outside (a download): GzipDecodeFile answers decoded or
// unreadable, never leaves a target behind a failure, and reports exactly the
// bytes it wrote. Reads stop after kMaxOutput bytes, so a small input that
// inflates without end costs bounded time and disk.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/GzipDecode.h"
#include "platform/file/File.h"

using namespace ZkTorvane;

namespace {

constexpr uint64_t kMaxOutput = 1 << 20;
uint64_t g_read = 0;

// gzread that fails once the bound is passed, as a read error would.
int BoundedRead(gzFile_s* file, void* buffer, unsigned size) {
    if (g_read >= kMaxOutput) return -1;
    const int n = gzread(file, buffer, size);
    if (n > 0) g_read += static_cast<uint64_t>(n);
    return n;
}

// The run's own folder, removed when the fuzzer exits.
struct Scratch {
    Scratch() : folder(os::CreateTemporaryDirectory(u"torvane-fuzz-gzip-").value_or(u"")) {
        if (folder.empty()) std::abort();
    }
    ~Scratch() {
        (void)os::DeleteFile(folder + u"/in.gz");
        (void)os::RemoveDirectory(folder);
    }
    const std::u16string folder;
};

const std::u16string& Folder() {
    static const Scratch scratch;
    return scratch.folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string source = Folder() + u"/in.gz";
    const std::u16string target = Folder() + u"/out";
    if (!os::WriteFile(source, std::string_view(reinterpret_cast<const char*>(data), size)))
        std::abort();
    const GzipFunctions bounded = {LinkedGzipFunctions().open, &BoundedRead,
                                   LinkedGzipFunctions().close};
    g_read = 0;
    uint64_t decoded = 0;
    const int result = GzipDecodeFile(source, target, true, &decoded, nullptr, bounded);
    if (result == kGzipDecoded) {
        if (os::GetFileSize(target).value_or(UINT64_MAX) != decoded || decoded > kMaxOutput)
            std::abort();
        if (!os::DeleteFile(target)) std::abort();
    } else if (result != kGzipSourceUnreadable || decoded != 0 || os::FileExists(target)) {
        std::abort();
    }
    return 0;
}
