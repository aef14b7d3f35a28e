#include "kernel/batch/BatchFileTransfer.h"

#include "foundation/FileUtil.h"
#include "foundation/PathUtil.h"
#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "platform/file/FileDescriptor.h"

namespace ZkTorvane {
namespace {

// True when anything has the name, a link (even a dangling one) too.
bool NameTaken(const std::u16string& path) {
    return os::StatAt(os::kCurrentFolder, path).has_value();
}

// The destination's folder, made with its missing parents; 0 or the error.
uint32_t MakeFolderOf(const std::u16string& destination, std::u16string* pFolder) {
    zk::win32::GetFileFolder(pFolder, destination.c_str());
    if (pFolder->empty()) return 0;
    if (zk::win32::CreateDirectoryTree(pFolder->c_str())) return 0;
    const uint32_t error = os::GetLastError();
    return error != 0 ? error : os::kErrorPathNotFound;
}

// The copy into a unique file beside the destination, renamed into place:
// 0, or the error with nothing left. takenError is what a taken name answers.
uint32_t CopyIntoPlace(const std::u16string& source, const std::u16string& destination,
                       const os::CopyProgress& progress, uint32_t takenError) {
    std::u16string folder;
    uint32_t error = MakeFolderOf(destination, &folder);
    if (error != 0) return error;
    if (NameTaken(destination)) return takenError;
    // A prefix of its own, not the destination's name: a name near the length
    // limit would leave no room for the unique part.
    std::u16string copy;
    if (!os::CopyToUniqueFile(source, folder + u".torvane-copy.", progress, &copy))
        return os::GetLastError();
    if (os::RenameNoReplace(copy, destination)) return 0;
    error = os::GetLastError();
    (void)os::DeleteFile(copy);
    return error == os::kErrorAlreadyExists ? takenError : error;
}

}  // namespace

uint32_t CopyFileNoReplace(const std::u16string& source, const std::u16string& destination,
                           const os::CopyProgress& progress) {
    return CopyIntoPlace(source, destination, progress, os::kErrorFileExists);
}

uint32_t MoveFileNoReplace(const std::u16string& source, const std::u16string& destination,
                           const os::CopyProgress& progress) {
    std::u16string folder;
    uint32_t error = MakeFolderOf(destination, &folder);
    if (error != 0) return error;
    if (NameTaken(destination)) return os::kErrorAlreadyExists;
    if (os::RenameNoReplace(source, destination)) return 0;
    error = os::GetLastError();
    if (error != os::kErrorNotSameDevice) return error;
    error = CopyIntoPlace(source, destination, progress, os::kErrorAlreadyExists);
    if (error != 0) return error;
    if (os::DeleteFile(source)) return 0;
    // Both names would hold the file: the copy this move made goes again.
    error = os::GetLastError();
    (void)os::DeleteFile(destination);
    return error;
}

}  // namespace ZkTorvane
