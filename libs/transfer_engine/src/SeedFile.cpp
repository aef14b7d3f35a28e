#include "SeedFile.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Bencode.h"
#include "platform/text/Text.h"

namespace te {
namespace {

constexpr size_t kFieldChars = 1024;
constexpr std::u16string_view kPaddingPrefix = u"_____padding_file_";

bool IsValidUtf8(std::string_view text) { return os::ToUtf8(os::FromUtf8(text)) == text; }

bool IsStringList(const BValue* v, bool validUtf8) {
    if (!v || !v->IsList()) return false;
    return std::all_of(v->list.begin(), v->list.end(), [&](const BValue& item) {
        return item.IsString() && (!validUtf8 || IsValidUtf8(item.string));
    });
}

// The plain key unless it is not valid UTF-8 and its ".utf-8" twin is: one name
// per torrent, whichever client reads it.
const BValue* FindText(const BValue& dict, std::string_view key) {
    const BValue* plain = dict.Find(key);
    if (plain && !plain->IsString()) plain = nullptr;
    const BValue* utf8 = dict.Find(std::string(key) + ".utf-8");
    if (utf8 && !utf8->IsString()) utf8 = nullptr;
    if (plain && !IsValidUtf8(plain->string) && utf8 && IsValidUtf8(utf8->string)) return utf8;
    return plain ? plain : utf8;
}

// The same choice for a path list.
const BValue* FindPath(const BValue& entry) {
    const BValue* plain = entry.Find("path");
    if (!IsStringList(plain, false)) plain = nullptr;
    const BValue* utf8 = entry.Find("path.utf-8");
    if (!IsStringList(utf8, false)) utf8 = nullptr;
    if (plain && !IsStringList(plain, true) && utf8 && IsStringList(utf8, true)) return utf8;
    return plain ? plain : utf8;
}

// At most limit units, never ending inside a surrogate pair.
std::u16string CutToLimit(std::u16string text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t n = limit;
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    text.resize(n);
    return text;
}

// One component made safe; empty for a component to drop ("", ".", "..").
std::u16string SafeComponent(std::string_view utf8) {
    std::u16string text = os::FromUtf8(utf8);
    for (char16_t& c : text) {
        // A separator inside a component could not be told from two once joined.
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\') c = u'_';
    }
    if (text == u"." || text == u"..") text.clear();
    return text;
}

// A name: a safe component, "_" when nothing is left, cut to a field.
std::u16string SafeName(std::string_view utf8) {
    std::u16string name = SafeComponent(utf8);
    if (name.empty()) name = u"_";
    return CutToLimit(std::move(name), kFieldChars);
}

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
    return folder.empty() ? name : folder + u'/' + name;
}

// One file as it goes into its record.
struct File {
    uint64_t size = 0;
    std::u16string folder;
    std::u16string name;
};

// The stem and extension of a name numbered with a suffix (".N") of
// suffixChars: the stem cut to leave room in a field, or, when the extension
// leaves no room, the two joined and cut.
struct NumberedParts {
    std::u16string stem;
    std::u16string extension;
};
NumberedParts PartsFor(std::u16string stem, std::u16string extension, size_t suffixChars) {
    if (extension.size() + suffixChars >= kFieldChars) {
        stem += extension;
        extension.clear();
    }
    stem = CutToLimit(std::move(stem), kFieldChars - suffixChars - extension.size());
    return {std::move(stem), std::move(extension)};
}

// Gives each file a path no other file or folder has: name.N.ext for the first N
// not taken. Hashed sets and one counter per stem as numbers cut it keep the
// work per file the same however many files there are, also when they all share
// one name or names that are cut to one.
class UniquePaths {
public:
    explicit UniquePaths(const std::vector<File>& files) {
        m_taken.reserve(files.size() * 2);
        const std::u16string* previous = nullptr;
        for (const File& file : files) {
            // Files of one folder come together: its prefixes are taken once.
            if (file.folder.empty() || (previous && *previous == file.folder)) continue;
            previous = &file.folder;
            for (size_t slash = file.folder.find(u'/'); slash != std::u16string::npos;
                 slash = file.folder.find(u'/', slash + 1)) {
                m_taken.insert(file.folder.substr(0, slash));
            }
            m_taken.insert(file.folder);
        }
    }

    void Assign(File* file) {
        const std::u16string wanted = Join(file->folder, file->name);
        if (m_taken.insert(wanted).second) return;
        size_t dot = file->name.rfind(u'.');
        if (dot == 0 || dot == std::u16string::npos) dot = file->name.size();
        const std::u16string stem = file->name.substr(0, dot);
        const std::u16string extension = file->name.substr(dot);
        // Numbers of one length give names that depend only on the stem as it is
        // cut for them: one counter per cut stem (and folder and extension) is
        // shared by every name cut to it, so no number is tried twice.
        uint64_t low = 1;
        for (size_t digits = 1;; ++digits, low *= 10) {
            const NumberedParts parts = PartsFor(stem, extension, digits + 1);
            uint64_t& next = m_next[Join(file->folder, parts.stem) + u'\0' + parts.extension];
            next = std::max(next, low - 1);
            while (next < low * 10 - 1) {
                std::u16string name =
                    parts.stem + u"." + os::FromUtf8(std::to_string(++next)) + parts.extension;
                if (m_taken.insert(Join(file->folder, name)).second) {
                    file->name = std::move(name);
                    return;
                }
            }
        }
    }

private:
    std::unordered_set<std::u16string> m_taken;
    std::unordered_map<std::u16string, uint64_t> m_next;  // the last number tried
};

bool HasAttr(const BValue& entry, char attr) {
    const BValue* attrs = entry.Find("attr");
    return attrs && attrs->IsString() && attrs->string.find(attr) != std::string_view::npos;
}

// The size of an entry: its length, 0 for a symlink without one; nullopt when invalid.
std::optional<uint64_t> EntrySize(const BValue& entry, bool symlink) {
    const BValue* length = entry.Find("length");
    if (!length && symlink) return 0;
    if (!length || !length->IsInteger() || length->integer < 0) return std::nullopt;
    return uint64_t(length->integer);
}

// The files of a multi-file torrent, or the reason to refuse it.
const char* ReadFiles(const BValue& list, std::vector<File>* files) {
    if (list.list.empty()) return "the files list is empty";
    if (list.list.size() > kMaxTorrentFiles) return "more files than the engine reads";
    files->reserve(list.list.size());
    for (size_t index = 0; index < list.list.size(); ++index) {
        const BValue& entry = list.list[index];
        if (!entry.IsDictionary()) return "a files entry is not a dictionary";
        const bool padding = HasAttr(entry, 'p');
        const std::optional<uint64_t> size = EntrySize(entry, HasAttr(entry, 'l'));
        if (!size) return "a file length is missing or negative";
        File file;
        file.size = *size;
        if (padding) {
            file.name = std::u16string(kPaddingPrefix) + os::FromUtf8(std::to_string(index));
            files->push_back(std::move(file));
            continue;
        }
        const BValue* path = FindPath(entry);
        if (!path || path->list.empty()) return "a file has no path";
        for (size_t i = 0; i + 1 < path->list.size(); ++i) {
            const std::u16string component = SafeComponent(path->list[i].string);
            if (component.empty()) continue;
            if (!file.folder.empty()) file.folder += u'/';
            file.folder += component;
        }
        if (file.folder.size() > kFieldChars)
            return "a folder path is longer than the engine keeps";
        file.name = SafeName(path->list.back().string);
        files->push_back(std::move(file));
    }
    return nullptr;
}

// The structure the pieces must have for the total size, or the reason to refuse.
const char* CheckPieces(const BValue& info, const std::vector<File>& files) {
    const BValue* pieceLength = info.Find("piece length");
    if (!pieceLength || !pieceLength->IsInteger() || pieceLength->integer <= 0) {
        return "the piece length is missing or not a positive integer";
    }
    const BValue* pieces = info.Find("pieces");
    if (!pieces || !pieces->IsString() || pieces->string.size() % 20 != 0) {
        return "the pieces are not a string of 20-byte hashes";
    }
    uint64_t total = 0;
    for (const File& file : files) {
        if (file.size > UINT64_MAX - total) return "the file sizes overflow 64 bits";
        total += file.size;
    }
    if (total == 0) return "the total size is 0";
    const uint64_t needed = (total - 1) / uint64_t(pieceLength->integer) + 1;
    if (pieces->string.size() / 20 < needed) return "too few piece hashes for the total size";
    return nullptr;
}

// The URL at the end of *trackers unless it is empty or kept already.
void AddTracker(std::vector<std::string_view>* trackers, std::unordered_set<std::string_view>* seen,
                const BValue* v) {
    if (!v || !v->IsString() || v->string.empty()) return;
    if (seen->insert(v->string).second) trackers->push_back(v->string);
}

uint32_t CopyField(te_char* field, const std::u16string& text) {
    std::copy(text.begin(), text.end(), field);
    return uint32_t(text.size());
}

te_seed_file_info* Refuse(const char** refusal, const char* reason) {
    if (refusal) *refusal = reason;
    return nullptr;
}

// The record and its arrays in one block, written in place: the records of a
// large torrent take gigabytes, too many to build apart and copy. The caps on
// files and trackers keep every offset within 32 bits.
te_seed_file_info* MakeBlock(const te_seed_file_info& fixed, const std::vector<File>& files,
                             const std::vector<std::string_view>& trackerUrls) {
    // Converted first: nothing that may throw runs while the block is held.
    std::vector<std::u16string> urls;
    urls.reserve(trackerUrls.size());
    for (std::string_view url : trackerUrls) {
        // A tracker URL keeps its terminating zero inside the field.
        urls.push_back(CutToLimit(os::FromUtf8(url), kFieldChars - 1));
    }
    const size_t fileBytes = files.size() * sizeof(te_file_record);
    const size_t trackerBytes = urls.size() * sizeof(te_tracker_record);
    // Zeroed: the unused end of every field reads as zero.
    auto* base = static_cast<uint8_t*>(std::calloc(1, sizeof fixed + fileBytes + trackerBytes));
    if (!base) return nullptr;
    auto* block = reinterpret_cast<te_seed_file_info*>(base);
    *block = fixed;
    block->file_count = uint32_t(files.size());
    block->file_offset = files.empty() ? 0 : uint32_t(sizeof fixed);
    auto* records = reinterpret_cast<te_file_record*>(base + sizeof fixed);
    for (size_t i = 0; i < files.size(); ++i) {
        records[i].size = files[i].size;
        records[i].path_length = CopyField(records[i].path, files[i].folder);
        records[i].name_length = CopyField(records[i].name, files[i].name);
    }
    block->tracker_count = uint32_t(urls.size());
    block->tracker_offset = urls.empty() ? 0 : uint32_t(sizeof fixed + fileBytes);
    auto* trackers = reinterpret_cast<te_tracker_record*>(base + sizeof fixed + fileBytes);
    for (size_t i = 0; i < urls.size(); ++i)
        trackers[i].length = CopyField(trackers[i].url, urls[i]);
    return block;
}

te_seed_file_info* Build(std::string_view torrent, const char** refusal) {
    // Some tools end the file with a newline after the root dictionary.
    if (!torrent.empty() && torrent.back() == '\n') torrent.remove_suffix(1);
    const std::optional<BValue> root = ParseBencode(torrent);
    if (!root || !root->IsDictionary()) return Refuse(refusal, "not a bencoded dictionary");
    const BValue* info = root->Find("info");
    if (!info || !info->IsDictionary()) return Refuse(refusal, "no info dictionary");
    const BValue* name = FindText(*info, "name");
    if (!name) return Refuse(refusal, "no name");

    std::vector<File> files;
    const BValue* length = info->Find("length");
    const BValue* list = info->Find("files");
    if (length) {
        const std::optional<uint64_t> size = EntrySize(*info, false);
        if (!size) return Refuse(refusal, "the length is not a non-negative integer");
        files.push_back(File{*size, {}, SafeName(name->string)});
    } else if (list && list->IsList()) {
        if (const char* reason = ReadFiles(*list, &files)) return Refuse(refusal, reason);
    } else if (info->Find("file tree")) {
        return Refuse(refusal, "torrents with only a version-2 file tree are not read");
    } else {
        return Refuse(refusal, "neither a length nor a files list");
    }
    if (const char* reason = CheckPieces(*info, files)) return Refuse(refusal, reason);
    UniquePaths paths(files);
    for (File& file : files) paths.Assign(&file);

    std::vector<std::string_view> trackerUrls;
    std::unordered_set<std::string_view> seenUrls;
    AddTracker(&trackerUrls, &seenUrls, root->Find("announce"));
    if (const BValue* tiers = root->Find("announce-list"); tiers && tiers->IsList()) {
        // Stops once past the cap.
        for (size_t t = 0; t < tiers->list.size() && trackerUrls.size() <= kMaxTrackers; ++t) {
            const BValue& tier = tiers->list[t];
            if (!tier.IsList()) continue;
            for (size_t u = 0; u < tier.list.size() && trackerUrls.size() <= kMaxTrackers; ++u)
                AddTracker(&trackerUrls, &seenUrls, &tier.list[u]);
        }
    }
    if (trackerUrls.size() > kMaxTrackers)
        return Refuse(refusal, "more trackers than the engine reads");

    te_seed_file_info fixed{};
    // The info hash: SHA-1 of the info dictionary exactly as the torrent holds it.
    unsigned int hashLength = 0;
    if (!EVP_Digest(info->span.data(), info->span.size(), fixed.info_hash, &hashLength, EVP_sha1(),
                    nullptr) ||
        hashLength != sizeof fixed.info_hash) {
        return Refuse(refusal, "the info hash could not be taken");
    }
    fixed.title_length = CopyField(fixed.title, SafeName(name->string));
    te_seed_file_info* block = MakeBlock(fixed, files, trackerUrls);
    return block ? block : Refuse(refusal, "out of memory");
}

}  // namespace

te_seed_file_info* BuildSeedFileInfo(std::string_view torrent, const char** refusal) {
    // A torrent of many files is bounded by memory: running out refuses it.
    try {
        return Build(torrent, refusal);
    } catch (const std::bad_alloc&) {
        return Refuse(refusal, "out of memory");
    }
}

}  // namespace te
