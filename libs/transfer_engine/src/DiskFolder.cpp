/*
 * Does file work relative to one open folder descriptor, so a name is looked up in that folder
 * even if its path is renamed meanwhile. Open or Child supplies the descriptor, and a DiskFolder
 * without one refuses its operations. Names pass through NativeName, which keeps them to a single
 * component. CreateNew and Replace share Write, while errors are sorted by FromErrno or
 * FromLastError into taken and failed.
 */
#include "DiskFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/base/LastError.h"
#include "platform/file/FileWriter.h"
#include "platform/file/RegularFile.h"
#include "platform/text/Text.h"

namespace te {

namespace {

// A folder step's errno: a name held by what the engine may not use (EEXIST,
// ELOOP from O_NOFOLLOW meeting a link, a file where a folder goes) is taken.
DiskResult FromErrno(int error) {
    return error == EEXIST || error == ELOOP || error == ENOTDIR ? DiskResult::kTaken
                                                                 : DiskResult::kFailed;
}

// A platform call's last error: a name that exists or is held otherwise is taken.
DiskResult FromLastError() {
    const uint32_t error = os::GetLastError();
    return error == os::kErrorFileExists || error == os::kErrorAlreadyExists ? DiskResult::kTaken
                                                                             : DiskResult::kFailed;
}

// A name that is one path component; nullopt otherwise.
std::optional<std::string> NativeName(std::u16string_view name) {
    std::optional<std::string> native = os::ToNativePath(name);
    // With a slash or ".." a name could lead out of the open folder: "a/b" and ".." give nullopt,
    // "a..b" passes.
    if (!native || native->empty() || *native == "." || *native == ".." ||
        native->find('/') != std::string::npos)
        return std::nullopt;
    return native;
}

bool IsOneName(std::u16string_view name) { return NativeName(name).has_value(); }

// Shared by CreateNew and Replace: mode says whether an existing file may be rewritten, and own
// narrows that to one file. pId may be null and is filled only on success.
DiskResult Write(int folder, std::u16string_view name, std::string_view bytes,
                 os::FileWriter::Mode mode, std::optional<os::FileId> own, os::FileId* pId) {
    os::FileWriter writer;
    if (!writer.CreateAt(folder, name, mode, own)) return FromLastError();
    // Close is part of the test because a write error can surface as late as closing, and the
    // bytes must not be reported as stored before that.
    if (!writer.Write(bytes.data(), bytes.size()) || !writer.Close()) {
        // Only a file this call made goes; a rewritten one stays for a retry.
        if (writer.Made()) writer.Discard();
        return DiskResult::kFailed;
    }
    if (pId) *pId = writer.Id();
    return DiskResult::kDone;
}

}  // namespace

te_result AnswerOf(DiskResult result) {
    switch (result) {
        case DiskResult::kDone:
            return TE_OK;
        case DiskResult::kTaken:
            return TE_ERROR_PATH_TAKEN;
        case DiskResult::kFailed:
            break;
    }
    return TE_ERROR_GENERIC;
}

// An absent status gives false. A second hard link would let a write here change a file known
// under another name.
bool IsSoleRegularFile(const std::optional<os::FileStatus>& status) {
    return status && status->kind == os::FileStatus::Kind::kRegular && status->links == 1;
}

DiskResult DiskFolder::Open(std::u16string_view path, DiskFolder* pFolder) {
    *pFolder = DiskFolder();
    const std::optional<std::string> native = os::ToNativePath(path);
    if (!native || native->empty()) return DiskResult::kFailed;
    // O_NOFOLLOW is left out here, unlike in Child, because links in the caller's own path are
    // followed.
    const int fd = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return DiskResult::kFailed;
    *pFolder = DiskFolder(fd);
    return DiskResult::kDone;
}

DiskResult DiskFolder::Child(std::u16string_view name, DiskFolder* pFolder) const {
    *pFolder = DiskFolder();
    const std::optional<std::string> native = NativeName(name);
    if (!m_fd.valid() || !native) return DiskResult::kFailed;
    // EEXIST is not an error yet: it may be the wanted folder or something else of that name. The
    // openat below decides, since it accepts only a real folder and never a link.
    if (::mkdirat(m_fd.get(), native->c_str(), 0777) != 0 && errno != EEXIST)
        return FromErrno(errno);
    const int fd =
        ::openat(m_fd.get(), native->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno);
    *pFolder = DiskFolder(fd);
    return DiskResult::kDone;
}

DiskResult DiskFolder::CreateNew(std::u16string_view name, std::string_view bytes,
                                 os::FileId* pId) const {
    if (!m_fd.valid() || !IsOneName(name)) return DiskResult::kFailed;
    return Write(m_fd.get(), name, bytes, os::FileWriter::Mode::kCreateNew, std::nullopt, pId);
}

DiskResult DiskFolder::Replace(std::u16string_view name, std::string_view bytes,
                               std::optional<os::FileId> own, os::FileId* pId) const {
    if (!m_fd.valid() || !IsOneName(name)) return DiskResult::kFailed;
    return Write(m_fd.get(), name, bytes, os::FileWriter::Mode::kReplaceOwn, own, pId);
}

DiskResult DiskFolder::RenameNoReplace(std::u16string_view from, std::u16string_view to) const {
    // Both names are checked, so a rename can neither take a file from another folder nor move one
    // there.
    if (!m_fd.valid() || !IsOneName(from) || !IsOneName(to)) return DiskResult::kFailed;
    return os::RenameNoReplaceAt(m_fd.get(), from, to) ? DiskResult::kDone : FromLastError();
}

DiskResult DiskFolder::Extend(std::u16string_view name, uint64_t size) const {
    const std::optional<std::string> native = NativeName(name);
    if (!m_fd.valid() || !native) return DiskResult::kFailed;
    const os::FileDescriptor file(
        ::openat(m_fd.get(), native->c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) return FromLastError();
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return FromLastError();
    // Checked after opening, on the descriptor itself, so the file cannot be swapped between the
    // check and the ftruncate.
    if (!S_ISREG(st.st_mode)) return DiskResult::kTaken;
    // Never shortens: with size 1000, a file of 400 bytes grows to 1000 and one of 1500 is left
    // alone.
    if (static_cast<uint64_t>(st.st_size) >= size) return DiskResult::kDone;
    return ::ftruncate(file.get(), static_cast<off_t>(size)) == 0 ? DiskResult::kDone
                                                                  : FromLastError();
}

std::optional<os::FileStatus> DiskFolder::Status(std::u16string_view name) const {
    // A closed folder or a refused name gives nullopt too, so nullopt alone does not prove that
    // the name is free.
    if (!m_fd.valid() || !IsOneName(name)) return std::nullopt;
    return os::StatAt(m_fd.get(), name);
}

bool DiskFolder::Holds(std::u16string_view name, std::string_view bytes) const {
    const std::optional<std::string> held = Read(name, bytes.size());
    return held && *held == bytes;
}

std::optional<std::string> DiskFolder::Read(std::u16string_view name, size_t maxBytes) const {
    if (!m_fd.valid() || !IsOneName(name)) return std::nullopt;
    return os::ReadRegularFileAt(m_fd.get(), name, maxBytes);
}

bool DiskFolder::OpenReader(std::u16string_view name, os::FileReader* pReader) const {
    // The tests run left to right, so *pReader is not touched when the folder is closed or the
    // name is refused.
    return m_fd.valid() && IsOneName(name) && pReader->OpenAt(m_fd.get(), name);
}

void DiskFolder::Remove(std::u16string_view name) const {
    const std::optional<std::string> native = NativeName(name);
    // Flags of 0 make unlinkat refuse folders, so only a file or a link goes. The result is
    // dropped: a missing file is no error, and the caller is not told of a failure.
    if (m_fd.valid() && native) (void)::unlinkat(m_fd.get(), native->c_str(), 0);
}

}  // namespace te
