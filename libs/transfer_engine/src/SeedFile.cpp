#include "SeedFile.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Bencode.h"
#include "RecordBuilder.h"
#include "platform/Text.h"

namespace te {
namespace {

// Copies text into a fixed field of `capacity` characters; answers the length kept.
uint32_t CopyField(te_char* field, size_t capacity, const std::u16string& text) {
    const size_t n = std::min(text.size(), capacity);
    std::copy(text.begin(), text.begin() + ptrdiff_t(n), field);
    return uint32_t(n);
}

// The UTF-8 form of a key when the torrent has one, else the plain key.
const BValue* FindText(const BValue& dict, std::string_view key) {
    const std::string utf8Key = std::string(key) + ".utf-8";
    const BValue* v = dict.Find(utf8Key);
    if (v && v->IsString()) return v;
    v = dict.Find(key);
    return v && v->IsString() ? v : nullptr;
}

void AddTracker(std::vector<std::string_view>* trackers, const BValue* v) {
    if (!v || !v->IsString() || v->string.empty()) return;
    if (std::find(trackers->begin(), trackers->end(), v->string) != trackers->end()) return;
    trackers->push_back(v->string);
}

}  // namespace

te_seed_file_info* BuildSeedFileInfo(std::string_view torrent) {
    const std::optional<BValue> root = ParseBencode(torrent);
    if (!root || !root->IsDictionary()) return nullptr;
    const BValue* info = root->Find("info");
    if (!info || !info->IsDictionary()) return nullptr;
    const BValue* name = FindText(*info, "name");
    if (!name) return nullptr;

    te_seed_file_info fixed{};
    // The info hash: SHA-1 of the info dictionary exactly as the torrent holds it.
    unsigned int hashLength = 0;
    if (!EVP_Digest(info->span.data(), info->span.size(), fixed.info_hash, &hashLength, EVP_sha1(), nullptr) ||
        hashLength != sizeof fixed.info_hash) {
        return nullptr;
    }
    fixed.title_length = CopyField(fixed.title, 1024, os::FromUtf8(name->string));

    std::vector<te_file_record> files;
    const BValue* length = info->Find("length");
    const BValue* list = info->Find("files");
    if (length && length->IsInteger()) {
        if (length->integer < 0) return nullptr;
        te_file_record file{};
        file.size = uint64_t(length->integer);
        file.name_length = CopyField(file.name, 1024, os::FromUtf8(name->string));
        files.push_back(file);
    } else if (list && list->IsList()) {
        if (list->list.size() > kMaxTorrentFiles) return nullptr;
        for (const BValue& entry : list->list) {
            if (!entry.IsDictionary()) return nullptr;
            const BValue* size = entry.Find("length");
            const BValue* path = entry.Find("path.utf-8");
            if (!path || !path->IsList()) path = entry.Find("path");
            if (!size || !size->IsInteger() || size->integer < 0 || !path || !path->IsList() ||
                path->list.empty()) {
                return nullptr;
            }
            std::u16string folder;
            for (size_t i = 0; i + 1 < path->list.size(); ++i) {
                if (!path->list[i].IsString()) return nullptr;
                if (!folder.empty()) folder += u'/';
                folder += os::FromUtf8(path->list[i].string);
            }
            if (!path->list.back().IsString()) return nullptr;
            te_file_record file{};
            file.size = uint64_t(size->integer);
            file.path_length = CopyField(file.path, 1024, folder);
            file.name_length = CopyField(file.name, 1024, os::FromUtf8(path->list.back().string));
            files.push_back(file);
        }
    } else {
        return nullptr;
    }

    std::vector<std::string_view> trackerUrls;
    AddTracker(&trackerUrls, root->Find("announce"));
    if (const BValue* tiers = root->Find("announce-list"); tiers && tiers->IsList()) {
        for (const BValue& tier : tiers->list) {
            if (!tier.IsList()) continue;
            for (const BValue& url : tier.list) AddTracker(&trackerUrls, &url);
        }
    }
    if (trackerUrls.size() > kMaxTrackers) trackerUrls.resize(kMaxTrackers);
    std::vector<te_tracker_record> trackers;
    for (std::string_view url : trackerUrls) {
        te_tracker_record record{};
        // A tracker URL keeps its terminating zero inside the field.
        record.length = CopyField(record.url, 1023, os::FromUtf8(url));
        trackers.push_back(record);
    }

    RecordBuilder builder(sizeof(te_seed_file_info));
    fixed.file_count = uint32_t(files.size());
    fixed.file_offset = builder.Append(files.data(), files.size() * sizeof(te_file_record));
    fixed.tracker_count = uint32_t(trackers.size());
    fixed.tracker_offset = builder.Append(trackers.data(), trackers.size() * sizeof(te_tracker_record));
    return builder.Finish(fixed);
}

}  // namespace te
