/*
 * Makes a folder for a test and deletes its whole tree afterwards; deletions that fail are
 * ignored.
 */
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include "platform/file/File.h"

namespace zk::testing {
namespace {

void RemoveTree(const std::u16string& path) {
    if (auto entries = os::ListDirectory(path)) {
        for (const auto& e : *entries) {
            const std::u16string child = path + u"/" + e.name;
            // A link to a folder is deleted as an entry and not entered, so its target's contents
            // stay.
            if (e.isDirectory && !e.isLink) {
                RemoveTree(child);
            } else {
                (void)os::DeleteFile(child);
            }
        }
    }
    (void)os::RemoveDirectory(path);
}

}  // namespace

TempDir::TempDir() {
    auto made = os::CreateTemporaryDirectory(u"torvane-test-");
    if (!made) ADD_FAILURE() << "cannot create a temporary folder";
    m_path = made.value_or(u"");
}

TempDir::~TempDir() {
    // With an empty path the children would be named from the root, as "/name".
    if (!m_path.empty()) RemoveTree(m_path);
}

}  // namespace zk::testing
