// One open file descriptor, owned: closed once, when its holder goes. The
// folder-relative file calls take an open folder's descriptor or kCurrentFolder,
// which names the working folder as their path versions do. Any thread; one
// owner at a time.
#pragma once

#include <cstddef>

namespace os {

// The working folder for the folder-relative calls (never closed).
constexpr int kCurrentFolder = -100;

class FileDescriptor final {
public:
    explicit FileDescriptor(int fd = -1) noexcept : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Close(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes the descriptor now; false when the close reported an error (a
    // write the file system noticed late). True when none is held.
    bool Close();

private:
    int m_fd;
};

// Writes all of [data, data + size) to fd, retrying interrupted writes; false
// with errno set (EIO for a write that took nothing).
bool WriteAllTo(int fd, const void* data, size_t size);

}  // namespace os
