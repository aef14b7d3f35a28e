/*
 * Tests the path-based file operations where UTF-16 paths meet native names and error numbers. One
 * test passes paths with a NUL inside, one makes names from raw bytes and follows them through
 * listing, reading, renaming and deleting, and one provokes system errors to check the numbers
 * they become. ReadAll serves the first two as an independent look at what is on disk.
 */
#include "platform/file/File.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "platform/base/LastError.h"
#include "platform/file/FileReader.h"
#include "platform/text/Text.h"
#include "testing/TempDir.h"

namespace os {
namespace {

// Returns at most the first 64 bytes, which is enough for the few bytes written here. One call is
// enough because Read itself repeats short reads; a read error gives an empty string.
std::string ReadAll(std::u16string_view path) {
    FileReader reader;
    if (!reader.Open(path)) return "<unreadable>";
    std::string bytes(64, '\0');
    const int64_t n = reader.Read(bytes.data(), bytes.size());
    bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return bytes;
}

// A NUL inside a path would end the native name early and reach another file
// ("victim\0.tmp" is "victim"): every operation refuses it with 123 and touches nothing.
TEST(FileTest, EmbeddedNulIsRefusedWithoutTouchingTheShorterName) {
    zk::testing::TempDir dir;
    const std::u16string victim = dir.File(u"victim");
    ASSERT_TRUE(WriteFile(victim, "kept"));
    // The length 5 counts the NUL. Without it the literal would end at once and withNul would
    // equal victim.
    const std::u16string withNul = victim + std::u16string(u"\0.tmp", 5);
    struct Case {
        const char* name;
        std::function<bool()> call;
    } const cases[] = {
        {"WriteFile", [&] { return WriteFile(withNul, "lost"); }},
        {"DeleteFile", [&] { return DeleteFile(withNul); }},
        {"RenameNoReplace from", [&] { return RenameNoReplace(withNul, dir.File(u"moved")); }},
        {"RenameNoReplace to",
         [&] {
             // The source file must really exist, so that the only thing wrong with the rename is
             // its target name.
             return WriteFile(dir.File(u"other"), "x") &&
                    RenameNoReplace(dir.File(u"other"), withNul);
         }},
        {"FileExists", [&] { return FileExists(withNul); }},
        {"GetFileSize", [&] { return GetFileSize(withNul).has_value(); }},
        {"CreateDirectory",
         [&] { return CreateDirectory(dir.path() + std::u16string(u"/d\0x", 4)); }},
        {"RemoveDirectory", [&] { return RemoveDirectory(dir.path() + std::u16string(u"\0", 1)); }},
        {"ListDirectory",
         [&] { return ListDirectory(dir.path() + std::u16string(u"\0", 1)).has_value(); }},
        {"FileReader::Open", [&] { return FileReader().Open(withNul); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(GetLastError(), kErrorInvalidName);
        EXPECT_EQ(ReadAll(victim), "kept");
    }
    // These are the names a cut path or a rename that went through would have left behind; "/d\0x"
    // cut at the NUL is "/d".
    EXPECT_FALSE(FileExists(dir.File(u"moved")));
    EXPECT_FALSE(DirectoryExists(dir.File(u"d")));
}

// Names on disk that are not UTF-8 are listed in a form that reaches them again.
TEST(FileTest, NamesThatAreNotUtf8RoundTrip) {
    zk::testing::TempDir dir;
    const std::string folder = *ToNativePath(dir.path());
    for (const char* name : {"caf\xE9.txt", "\xD6\xD0\xCE\xC4", "a\xE4\xB8z", "\xFF"}) {
        // Made with the system call directly, so the bytes of the name reach the disk without any
        // conversion.
        const int fd = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // One byte of content lets the size checks below show that the listed name reaches this
        // very file.
        ASSERT_EQ(::write(fd, name, 1), 1);
        ::close(fd);
    }
    auto entries = ListDirectory(dir.path());
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 4u);
    // The listing was taken as a whole beforehand, so renaming and deleting inside the loop does
    // not disturb it.
    for (const DirectoryEntry& e : *entries) {
        const std::u16string path = dir.File(e.name);
        SCOPED_TRACE(ToUtf8(e.name));
        EXPECT_TRUE(FileExists(path));
        EXPECT_EQ(GetFileSize(path), 1u);
        EXPECT_EQ(ReadAll(path).size(), 1u);
        // The suffix is a lone surrogate standing for one raw byte, so the rename target is not
        // UTF-8 either.
        EXPECT_TRUE(RenameNoReplace(path, path + u"\xDCFE"));
        EXPECT_TRUE(DeleteFile(path + u"\xDCFE"));
    }
    EXPECT_EQ(ListDirectory(dir.path())->size(), 0u);

    // And a name made here in that form is the byte on disk.
    ASSERT_TRUE(CreateDirectory(dir.File(u"x\xDCFF")));
    // The low half of the unit 0xDCFF is the byte: 0xDCFF - 0xDC00 = 0xFF.
    EXPECT_EQ(::access((folder + "/x\xFF").c_str(), F_OK), 0);
    EXPECT_TRUE(RemoveDirectory(dir.File(u"x\xDCFF")));
}

TEST(FileTest, ErrnoMapsToWin32Numbers) {
    zk::testing::TempDir dir;
    ASSERT_TRUE(CreateDirectory(dir.File(u"full")));
    ASSERT_TRUE(WriteFile(dir.File(u"full/file"), ""));
    SetLastError(0);
    EXPECT_FALSE(RemoveDirectory(dir.File(u"full")));
    EXPECT_EQ(GetLastError(), kErrorDirNotEmpty);

    SetLastError(0);
    // 300 characters are more than the 255 bytes that common file systems allow for one name.
    EXPECT_FALSE(WriteFile(dir.File(std::u16string(300, u'n')), ""));
    EXPECT_EQ(GetLastError(), kErrorFilenameExceedsRange);

    SetLastError(0);
    // The folder is still there because its removal failed above, so making it again collides.
    EXPECT_FALSE(CreateDirectory(dir.File(u"full")));
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
}

}  // namespace
}  // namespace os
