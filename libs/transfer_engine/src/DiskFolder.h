// A folder the engine writes into, held open so that every name in it is reached
// without following a link: a link planted as a data folder, below it or under a
// file's name never sends the engine's writes, renames or deletes elsewhere, and
// a file the engine did not make is never replaced. Called with the engine's
// lock held, which stays held through this blocking I/O (fine for the stand-in);
// one owner at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file/File.h"
#include "platform/file/FileDescriptor.h"
#include "platform/file/FileReader.h"
#include "transfer_engine.h"

namespace te {

// How a disk step ended. kTaken: the name is held by something the engine may
// not write through or over (a link, a folder, another kind of file, a file it
// did not make, a file with a second hard link); nothing was written. kFailed:
// any other failure (no such folder, access denied, no space, a name that is
// not one component).
enum class DiskResult { kDone, kTaken, kFailed };

// The answer of a call that writes: TE_OK, TE_ERROR_PATH_TAKEN or TE_ERROR_GENERIC.
te_result AnswerOf(DiskResult result);

// A regular file with one link: what the engine's own files are.
bool IsSoleRegularFile(const std::optional<os::FileStatus>& status);

class DiskFolder final {
public:
    DiskFolder() = default;

    // Opens the folder path names, following links on the way: the caller's
    // own folder, where a link is the user's choice. *pFolder is opened on
    // kDone and left closed otherwise.
    [[nodiscard]] static DiskResult Open(std::u16string_view path, DiskFolder* pFolder);
    // Opens the folder name in this one, making it when missing; a link or a
    // file of that name is kTaken. *pFolder as for Open.
    [[nodiscard]] DiskResult Child(std::u16string_view name, DiskFolder* pFolder) const;

    // Makes the new file name holding bytes. Anything already there (a file, a
    // link, a folder) is kTaken and untouched; a file left half-written is
    // removed. *pId (when given) names the file made.
    [[nodiscard]] DiskResult CreateNew(std::u16string_view name, std::string_view bytes,
                                       os::FileId* pId = nullptr) const;
    // Rewrites the existing file name with bytes, or makes it when missing.
    // Only a regular file with a single link is rewritten, and when own is
    // given only that very file; anything else is kTaken and untouched.
    [[nodiscard]] DiskResult Replace(std::u16string_view name, std::string_view bytes,
                                     std::optional<os::FileId> own = std::nullopt,
                                     os::FileId* pId = nullptr) const;
    // Renames from to to in this folder; an existing to is kTaken and stays.
    [[nodiscard]] DiskResult RenameNoReplace(std::u16string_view from,
                                             std::u16string_view to) const;
    // Grows the regular file name (a link is not followed) to size bytes, the
    // new bytes zeros; a file that long already stays as it is.
    [[nodiscard]] DiskResult Extend(std::u16string_view name, uint64_t size) const;
    // What name is here (a link is not followed); nullopt when nothing is.
    std::optional<os::FileStatus> Status(std::u16string_view name) const;
    // True when name is a regular file holding exactly bytes.
    bool Holds(std::u16string_view name, std::string_view bytes) const;
    // The bytes of the regular file name (a link is not followed), at most maxBytes.
    std::optional<std::string> Read(std::u16string_view name, size_t maxBytes) const;
    // Opens the regular file name (a link is not followed) into *pReader.
    [[nodiscard]] bool OpenReader(std::u16string_view name, os::FileReader* pReader) const;
    // Removes the file name (a link itself, never what it names).
    void Remove(std::u16string_view name) const;

private:
    explicit DiskFolder(int fd) : m_fd(fd) {}

    os::FileDescriptor m_fd;
};

}  // namespace te
