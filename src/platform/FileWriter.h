// Sequential writing of one new file, for jobs that produce a file from outside
// data (a decoded download). The final path component is never followed as a
// link, so a name planted as a link cannot redirect the bytes elsewhere.
// Failures set os::LastError. One thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace os {

class FileWriter final {
public:
    enum class Mode {
        kCreateNew,  // fails with 80 when anything (a file, folder or link) has the name
        kReplace,    // truncates an existing regular file; anything else fails (80)
    };

    FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    // An open file is closed and kept: Discard removes a partial one.
    ~FileWriter() { (void)Close(); }

    // Opens the file for writing; false with the last error (80 exists, 3 no
    // folder, 5 access denied, ...).
    bool Create(std::u16string_view path, Mode mode);
    // Writes all of [data, data + size), retrying short writes; false on an error
    // (the file stays open for Discard).
    bool Write(const void* data, size_t size);
    // Closes the file; false when the close reports a failed write. True when
    // nothing is open.
    bool Close();
    // Closes (when still open) and deletes the file the last successful Create
    // made; nothing when there is none.
    void Discard();

private:
    int m_fd = -1;
    std::string m_nativePath;
};

}  // namespace os
