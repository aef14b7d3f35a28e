#include "DataFiles.h"

#include <algorithm>

#include "platform/File.h"
#include "platform/Text.h"

namespace te {

namespace {

constexpr std::u16string_view kDataSuffix = u".vd";
constexpr std::u16string_view kConfigSuffix = u".vd.cfg";

bool InExistingAbsoluteFolder(const std::u16string& path) {
    if (path.empty() || path.front() != u'/') return false;
    const size_t slash = path.find_last_of(u'/');
    return os::DirectoryExists(slash == 0 ? std::u16string(u"/") : path.substr(0, slash));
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

bool CreateDataFiles(const std::u16string& path, std::u16string_view url) {
    if (!InExistingAbsoluteFolder(path)) return true;
    return os::WriteFile(With(path, kDataSuffix), {}) &&
           os::WriteFile(With(path, kConfigSuffix), os::ToUtf8(url));
}

bool DataFilesExist(const std::u16string& path) {
    return !path.empty() && os::FileExists(With(path, kDataSuffix)) &&
           os::FileExists(With(path, kConfigSuffix));
}

bool UpdateDataFiles(const std::u16string& path, std::u16string_view url) {
    return DataFilesExist(path) && os::WriteFile(With(path, kConfigSuffix), os::ToUtf8(url));
}

std::u16string RenameDataFiles(const std::u16string& path, std::u16string_view name) {
    if (path.empty() || name.empty()) return path;
    const std::u16string renamed =
        path.substr(0, path.find_last_of(u'/') + 1) + std::u16string(name);
    if (renamed == path || !DataFilesExist(path)) return renamed;
    if (!os::RenameNoReplace(With(path, kDataSuffix), With(renamed, kDataSuffix))) return path;
    (void)os::RenameNoReplace(With(path, kConfigSuffix), With(renamed, kConfigSuffix));
    return renamed;
}

void DeleteDataFiles(const std::u16string& path) {
    if (path.empty()) return;
    (void)os::DeleteFile(With(path, kDataSuffix));
    (void)os::DeleteFile(With(path, kConfigSuffix));
}

void FinishDataFiles(const std::u16string& path) {
    if (!DataFilesExist(path)) return;
    if (os::RenameNoReplace(With(path, kDataSuffix), path))
        (void)os::DeleteFile(With(path, kConfigSuffix));
}

}  // namespace te
