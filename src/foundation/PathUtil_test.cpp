/*
 * Checks the path splitters against one table of paths, then null and empty input, the
 * single-component test and the lookup of the program's own folder. Each table row runs through
 * all five splitters with one reused output string, so a function that appended to old text or
 * left it in place would show. The last test compares real paths of the running test program, so
 * it depends on how that program is built and named.
 */
#include "foundation/PathUtil.h"

#include <gtest/gtest.h>

#include "foundation/FileUtil.h"
#include "platform/base/LastError.h"
#include "platform/text/Text.h"

namespace zk::win32 {
namespace {

// Empty expected folder/parent means "no separator": empty result and kBadPathArgument.
struct Case {
    const char16_t* path;
    const char16_t* name;
    const char16_t* stem;
    const char16_t* extension;
    const char16_t* folder;
    // Differs from folder only in rows whose path ends in a separator, where the parent lies one
    // level higher.
    const char16_t* parent;
} const kCases[] = {
    {u"C:\\a/b\\c.txt", u"c.txt", u"c", u"txt", u"C:\\a/b\\", u"C:\\a/b\\"},
    {u"C:/a\\b", u"b", u"b", u"", u"C:/a\\", u"C:/a\\"},
    {u"archive.tar.gz", u"archive.tar.gz", u"archive.tar", u"gz", u"", u""},
    {u"README", u"README", u"README", u"", u"", u""},
    {u"C:\\downloads\\", u"", u"", u"", u"C:\\downloads\\", u"C:\\"},
    {u"C:\\downloads\\file.bin", u"file.bin", u"file", u"bin", u"C:\\downloads\\",
     u"C:\\downloads\\"},
    {u"/home/user/movie.part.mkv", u"movie.part.mkv", u"movie.part", u"mkv", u"/home/user/",
     u"/home/user/"},
    {u"/home/user/", u"", u"", u"", u"/home/user/", u"/home/"},
    // A dot in a folder name is no extension.
    {u"/data.d/file", u"file", u"file", u"", u"/data.d/", u"/data.d/"},
    {u"/tmp/.hidden", u".hidden", u"", u"hidden", u"/tmp/", u"/tmp/"},
    {u"/tmp/name.", u"name.", u"name", u"", u"/tmp/", u"/tmp/"},
    {u"http://host/a%20b.torrent", u"a%20b.torrent", u"a%20b", u"torrent", u"http://host/",
     u"http://host/"},
};

TEST(PathUtilTest, SplitsPathsOnEitherSeparator) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(os::ToUtf8(c.path));
        std::u16string out = u"old";
        GetFileName(&out, c.path);
        EXPECT_EQ(out, c.name);
        GetFileNameWithoutExtension(&out, c.path);
        EXPECT_EQ(out, c.stem);
        GetFileExtension(&out, c.path);
        EXPECT_EQ(out, c.extension);

        // Success leaves the last error as it was, so it must be cleared before each call for the
        // 0 expected below to mean anything.
        os::SetLastError(0);
        GetFileFolder(&out, c.path);
        EXPECT_EQ(out, c.folder);
        EXPECT_EQ(os::GetLastError(), *c.folder ? 0u : kBadPathArgument);

        os::SetLastError(0);
        // Folder and parent are equal in most rows; without this reset the previous result could
        // pass for the parent.
        out = u"old";
        GetParentFolder(&out, c.path);
        EXPECT_EQ(out, c.parent);
        EXPECT_EQ(os::GetLastError(), *c.parent ? 0u : kBadPathArgument);
    }
}

TEST(PathUtilTest, NullAndEmptyPathsGiveEmptyResults) {
    for (const char16_t* path : {static_cast<const char16_t*>(nullptr), u""}) {
        SCOPED_TRACE(path ? "empty" : "null");
        // All five share one signature, which lets the list deduce a single function pointer type.
        for (auto split : {&GetFileName, &GetFileNameWithoutExtension, &GetFileExtension,
                           &GetFileFolder, &GetParentFolder}) {
            std::u16string out = u"old";
            split(&out, path);
            EXPECT_EQ(out, u"");
        }
    }
}

TEST(PathUtilTest, SinglePathComponentRefusesWhatLeavesItsFolder) {
    struct Component {
        // A view rather than a pointer, so the NUL case can state its length of 3. Taken from a
        // bare pointer it would end after "a" and count as a single component.
        std::u16string_view name;
        bool single;
    } const cases[] = {
        {u"a.txt", true},
        {u"..a", true},
        {u".hidden", true},
        {u"a b(1).", true},
        {u"", false},
        {u".", false},
        {u"..", false},
        {u"../a", false},
        {u"a/b", false},
        {u"a\\b", false},
        {u"/a", false},
        {u"a/", false},
        {std::u16string_view(u"a\0b", 3), false},
    };
    for (const Component& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.name));
        EXPECT_EQ(IsSinglePathComponent(c.name), c.single);
    }
}

TEST(PathUtilTest, ModuleFolderIsTheFolderOfThisProgram) {
    std::u16string exe, exeFolder, module, moduleFolder;
    GetExePath(&exe);
    GetExeFolder(&exeFolder);
    GetModulePath(&module);
    GetModuleFolder(&moduleFolder);
    // Asserted rather than expected, because back() and front() below need a non-empty string.
    ASSERT_FALSE(moduleFolder.empty());
    EXPECT_EQ(moduleFolder.back(), u'/');
    EXPECT_EQ(moduleFolder.front(), u'/');
    // These utilities are linked into the test program itself.
    EXPECT_EQ(module, exe);
    EXPECT_EQ(moduleFolder, exeFolder);
    std::u16string name;
    GetFileName(&name, exe.c_str());
    // Tied to the name of the test executable; renaming that target means changing this text as
    // well.
    EXPECT_EQ(name, u"zk_foundation_tests");
    EXPECT_EQ(exeFolder + name, exe);
    EXPECT_TRUE(IsExistingFile(module.c_str()));
    EXPECT_TRUE(IsExistingDirectory(moduleFolder.c_str()));
}

}  // namespace
}  // namespace zk::win32
