// A temporary folder removed with everything in it at the end of a test.
#pragma once

#include <string>

namespace zk::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder, without a trailing separator.
    const std::u16string& path() const { return m_path; }
    // path() + "/" + name
    std::u16string File(const std::u16string& name) const { return m_path + u"/" + name; }

private:
    std::u16string m_path;
};

}  // namespace zk::testing
