#include "DataFiles.h"

#include <algorithm>

#include "EnginePaths.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"

namespace te {

namespace {

constexpr std::u16string_view kDataSuffix = u".vd";
constexpr std::u16string_view kConfigSuffix = u".vd.cfg";
// A configuration longer than this is not the engine's own.
constexpr size_t kMaxConfigBytes = 16 << 20;

bool InExistingAbsoluteFolder(const std::u16string& path) {
    if (path.empty() || path.front() != u'/') return false;
    const size_t slash = path.find_last_of(u'/');
    return os::DirectoryExists(slash == 0 ? std::u16string(u"/") : path.substr(0, slash));
}

// True when something other than a folder (a file) holds the place of folder
// or of a folder above it: no download could write its files there.
bool FolderPlaceTaken(std::u16string folder) {
    while (folder.size() > 1) {
        if (os::DirectoryExists(folder)) return false;
        if (os::FileExists(folder)) return true;
        folder = SplitPath(folder).first;
    }
    return false;
}

std::u16string With(const std::u16string& path, std::u16string_view suffix) {
    return path + std::u16string(suffix);
}

}  // namespace

std::u16string FileNameFromUrl(std::u16string_view url) {
    url = url.substr(0, std::min(url.find(u'?'), url.find(u'#')));
    const size_t slash = url.find_last_of(u"/\\");
    return std::u16string(slash == std::u16string_view::npos ? url : url.substr(slash + 1));
}

std::u16string DataFilePath(std::u16string_view folder, std::u16string_view name) {
    if (folder.empty() || name.empty()) return {};
    std::u16string path(folder);
    if (path.back() != u'/' && path.back() != u'\\') path += u'/';
    return path + std::u16string(name);
}

DiskResult CreateDataFiles(const std::u16string& path, std::u16string_view url) {
    const auto [parent, name] = SplitPath(path);
    if (!InExistingAbsoluteFolder(path))
        return FolderPlaceTaken(parent) ? DiskResult::kTaken : DiskResult::kDone;
    DiskFolder folder;
    const DiskResult opened = DiskFolder::Open(parent, &folder);
    if (opened != DiskResult::kDone) return opened;
    const std::u16string data = With(name, kDataSuffix), config = With(name, kConfigSuffix);
    // Both names are looked at before either is written: a refusal leaves
    // whatever was there as it was.
    for (const std::u16string* file : {&data, &config}) {
        if (folder.Status(*file)) return DiskResult::kTaken;
    }
    DiskResult result = folder.CreateNew(data, {});
    if (result != DiskResult::kDone) return result;
    result = folder.CreateNew(config, os::ToUtf8(url));
    // Both or neither: a lone data file would read as a download to continue.
    if (result != DiskResult::kDone) folder.Remove(data);
    return result;
}

bool DataFilesExist(const std::u16string& path) {
    return !path.empty() && os::FileExists(With(path, kDataSuffix)) &&
           os::FileExists(With(path, kConfigSuffix));
}

DiskResult UpdateDataFiles(const std::u16string& path, std::u16string_view url) {
    if (!DataFilesExist(path)) return DiskResult::kFailed;
    const auto [parent, name] = SplitPath(path);
    DiskFolder folder;
    const DiskResult result = DiskFolder::Open(parent, &folder);
    if (result != DiskResult::kDone) return result;
    // Only the URL line changes: the ranges record after it says where the
    // data file's holes are, which its length alone would not.
    const std::optional<std::string> held = folder.Read(With(name, kConfigSuffix), kMaxConfigBytes);
    const size_t newline = held ? held->find('\n') : std::string::npos;
    const std::string rest = newline == std::string::npos ? "" : held->substr(newline);
    return folder.Replace(With(name, kConfigSuffix), os::ToUtf8(url) + rest);
}

std::u16string RenameDataFiles(const std::u16string& path, std::u16string_view name) {
    if (path.empty() || !IsOneComponent(name)) return path;
    const std::u16string renamed =
        path.substr(0, path.find_last_of(u'/') + 1) + std::u16string(name);
    if (renamed == path || !DataFilesExist(path)) return renamed;
    const auto [parent, oldName] = SplitPath(path);
    DiskFolder folder;
    if (DiskFolder::Open(parent, &folder) != DiskResult::kDone ||
        folder.RenameNoReplace(With(oldName, kDataSuffix),
                               With(std::u16string(name), kDataSuffix)) != DiskResult::kDone)
        return path;
    (void)folder.RenameNoReplace(With(oldName, kConfigSuffix),
                                 With(std::u16string(name), kConfigSuffix));
    return renamed;
}

void DeleteDataFiles(const std::u16string& path) {
    if (path.empty()) return;
    (void)os::DeleteFile(With(path, kDataSuffix));
    (void)os::DeleteFile(With(path, kConfigSuffix));
}

DiskResult FinishDataFiles(const std::u16string& path, uint64_t size) {
    if (!DataFilesExist(path)) return DiskResult::kDone;
    const auto [parent, name] = SplitPath(path);
    DiskFolder folder;
    DiskResult result = DiskFolder::Open(parent, &folder);
    // Only the engine's own kind of file becomes the finished file, never a link.
    if (result == DiskResult::kDone && !IsSoleRegularFile(folder.Status(With(name, kDataSuffix))))
        result = DiskResult::kTaken;
    // The finished file holds the whole download, as the transfer would have written it.
    if (result == DiskResult::kDone) result = folder.Extend(With(name, kDataSuffix), size);
    if (result == DiskResult::kDone) result = folder.RenameNoReplace(With(name, kDataSuffix), name);
    if (result == DiskResult::kDone) folder.Remove(With(name, kConfigSuffix));
    return result;
}

}  // namespace te
