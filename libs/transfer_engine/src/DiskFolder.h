// A folder the engine writes into, held open so that every name in it is reached
// without following a link: a link planted as a data folder, below it or under a
// file's name never sends the engine's writes, renames or deletes elsewhere, and
// a file the engine did not make is never replaced. Called with the engine's
// lock held; one owner at a time.
#pragma once

#include <string>
#include <string_view>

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

class DiskFolder final {
public:
    // How WriteOwn treats an existing file of the engine's own.
    enum class Existing {
        kKeep,     // left as it is (continued data)
        kReplace,  // emptied and given the new bytes
    };

    DiskFolder() = default;
    DiskFolder(DiskFolder&& other) noexcept;
    DiskFolder& operator=(DiskFolder&& other) noexcept;
    DiskFolder(const DiskFolder&) = delete;
    DiskFolder& operator=(const DiskFolder&) = delete;
    ~DiskFolder();

    // Opens the folder path names, following links on the way: the caller's
    // own folder, where a link is the user's choice. *pFolder is opened on
    // kDone and left closed otherwise.
    [[nodiscard]] static DiskResult Open(std::u16string_view path, DiskFolder* pFolder);
    // Opens the folder name in this one, making it when missing; a link or a
    // file of that name is kTaken. *pFolder as for Open.
    [[nodiscard]] DiskResult Child(std::u16string_view name, DiskFolder* pFolder) const;

    // Makes the new file name holding bytes. Anything already there (a file, a
    // link, a folder) is kTaken and untouched; a file left half-written is removed.
    [[nodiscard]] DiskResult CreateNew(std::u16string_view name, std::string_view bytes) const;
    // Writes one of the engine's own files (by its name): made holding bytes
    // when missing, an existing one kept or rewritten as existing says. Only a
    // regular file with a single link is ever written; anything else is kTaken.
    [[nodiscard]] DiskResult WriteOwn(std::u16string_view name, std::string_view bytes,
                                      Existing existing) const;
    // Renames from to to in this folder; an existing to is kTaken and stays.
    [[nodiscard]] DiskResult RenameNoReplace(std::u16string_view from,
                                             std::u16string_view to) const;
    // True when name is a regular file here (a link is not followed).
    bool HasFile(std::u16string_view name) const;
    // Removes the file name (a link itself, never what it names).
    void Remove(std::u16string_view name) const;

private:
    explicit DiskFolder(int fd) : m_fd(fd) {}

    int m_fd = -1;
};

}  // namespace te
