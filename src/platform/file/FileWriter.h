// Sequential writing of one new file, for jobs that produce a file from outside
// data (a decoded download). The final path component is never followed as a
// link, so a name planted as a link cannot redirect the bytes elsewhere, and an
// existing file's kind is checked before it is opened, so a FIFO or device is
// never opened. Failures set os::LastError. One thread at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file/File.h"
#include "platform/file/FileDescriptor.h"

namespace os {

class FileWriter final {
public:
    enum class Mode {
        kCreateNew,   // fails with 80 when anything (a file, folder or link) has the name
        kReplace,     // truncates an existing regular file; anything else fails (80)
        kReplaceOwn,  // kReplace of a file with one link only (a second name may be
                      // another's file), and only of the file own names when given
    };

    FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    // An open file is closed and kept: Discard removes a partial one.
    ~FileWriter() { (void)Close(); }

    // Opens the file for writing; false with the last error (80 exists, 3 no
    // folder, 5 access denied, ...).
    bool Create(std::u16string_view path, Mode mode);
    // The same for name relative to the open folder (FileDescriptor.h), which
    // the writer holds on to for Discard.
    bool CreateAt(int folder, std::u16string_view name, Mode mode,
                  std::optional<FileId> own = std::nullopt);
    // Writes all of [data, data + size), retrying short writes; false on an error
    // (the file stays open for Discard).
    bool Write(const void* data, size_t size);
    // Closes the file; false when the close reports a failed write. True when
    // nothing is open.
    bool Close();
    // Closes (when still open) and deletes the file the last successful Create
    // made; nothing when there is none.
    void Discard();
    // The file the last successful Create opened.
    FileId Id() const { return m_id; }
    // True when that Create made the file (it was not there before).
    bool Made() const { return m_made; }

private:
    FileDescriptor m_fd;
    FileDescriptor m_folder{kCurrentFolder};
    std::string m_nativeName;
    FileId m_id;
    bool m_made = false;
};

}  // namespace os
