// Torrent bytes from outside through the engine's torrent reader: no crash, and
// whatever it accepts is safe to join under a save folder: the title, every
// folder component and every name is one non-empty component without separators
// or control characters, never "." or "..", within its field and not ending
// inside a surrogate pair; and no two files share a path. The kernel's own
// info-hash reader agrees with the engine on every torrent the engine reads.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "foundation/crypto/TorrentInfoHash.h"
#include "libs/transfer_engine/src/SeedFile.h"

namespace {

bool IsSafeComponent(std::u16string_view c) {
    if (c.empty() || c.size() > 1024 || c == u"." || c == u"..") return false;
    for (char16_t ch : c) {
        if (ch < 0x20 || ch == 0x7F || ch == u'/' || ch == u'\\') return false;
    }
    return !(c.back() >= 0xD800 && c.back() <= 0xDBFF);
}

bool IsSafeFolder(std::u16string_view folder) {
    if (folder.size() > 1024) return false;
    while (!folder.empty()) {
        const size_t slash = folder.find(u'/');
        if (!IsSafeComponent(folder.substr(0, slash))) return false;
        if (slash == std::u16string_view::npos) break;
        folder.remove_prefix(slash + 1);
        if (folder.empty()) return false;  // a trailing separator
    }
    return true;
}

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* refusal = nullptr;
    te_seed_file_info* info = te::BuildSeedFileInfo(
        std::string_view(reinterpret_cast<const char*>(data), size), &refusal);
    if (!info) {
        Check(refusal != nullptr);
        return 0;
    }
    Check(info->title_length <= 1024 &&
          IsSafeComponent(std::u16string_view(info->title, info->title_length)));
    Check(info->file_count > 0);
    uint8_t hash[20];
    Check(zk::win32::ReadTorrentInfoHash(
        std::string_view(reinterpret_cast<const char*>(data), size), hash));
    Check(std::memcmp(hash, info->info_hash, sizeof hash) == 0);
    const auto* base = reinterpret_cast<const uint8_t*>(info);
    std::set<std::u16string> paths;
    for (uint32_t i = 0; i < info->file_count; ++i) {
        te_file_record file;
        std::memcpy(&file, base + info->file_offset + size_t(i) * sizeof file, sizeof file);
        Check(file.path_length <= 1024 && file.name_length <= 1024);
        const std::u16string folder(file.path, file.path_length);
        const std::u16string name(file.name, file.name_length);
        Check(IsSafeFolder(folder) && IsSafeComponent(name));
        Check(paths.insert(folder.empty() ? name : folder + u'/' + name).second);
    }
    for (uint32_t i = 0; i < info->tracker_count; ++i) {
        te_tracker_record tracker;
        std::memcpy(&tracker, base + info->tracker_offset + size_t(i) * sizeof tracker,
                    sizeof tracker);
        Check(tracker.length < 1024);
    }
    std::free(info);
    return 0;
}
