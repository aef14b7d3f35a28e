/*
 * Checks module paths, loading and load errors against the real loader, using the C library, zlib
 * and files in a temporary folder. The loading tests get an absolute path from GetModulePathOf
 * first, because LoadLibrary refuses bare names.
 */
#include "platform/Module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "platform/file/FileReader.h"
#include "platform/text/Text.h"
#include "testing/TempDir.h"

namespace os {
namespace {

// Exists only for its address, which lies inside the test program.
void OwnCode() {}

TEST(ModuleTest, ModuleOfOwnCodeIsTheProgramAndLibrariesKeepTheirPath) {
    const std::u16string exe = GetExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), u'/');
    EXPECT_TRUE(FileExists(exe));
    // The loader has an empty name for the program, so this goes through the GetExecutablePath
    // fallback.
    EXPECT_EQ(GetModulePathOf(reinterpret_cast<const void*>(&OwnCode)), exe);

    const std::u16string libc = GetModulePathOf(reinterpret_cast<const void*>(&::dlsym));
    ASSERT_FALSE(libc.empty());
    EXPECT_EQ(libc.front(), u'/');
    EXPECT_NE(libc, exe);
    EXPECT_TRUE(FileExists(libc));
    // No loaded module contains address zero, so the lookup itself fails.
    EXPECT_EQ(GetModulePathOf(nullptr), u"");
}

TEST(ModuleTest, LoadLibraryFailuresSetTheirErrors) {
    zk::testing::TempDir dir;
    // This file exists, which is what separates the bad-format case from the missing one.
    ASSERT_TRUE(WriteFile(dir.File(u"fake.so"), "not a library"));
    struct Case {
        const char* name;
        std::u16string path;
        uint32_t error;
    } const cases[] = {
        {"relative", u"libz.so.1", kErrorInvalidParameter},
        {"empty", u"", kErrorInvalidParameter},
        {"missing", dir.File(u"missing.so"), kErrorFileNotFound},
        {"not a library", dir.File(u"fake.so"), kErrorBadExeFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that an error left by the previous case cannot satisfy this one.
        SetLastError(0);
        EXPECT_EQ(LoadLibrary(c.path), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_FALSE(LastLoadErrorText().empty());
    }
    EXPECT_EQ(GetProcAddress(nullptr, "anything"), nullptr);
}

TEST(ModuleTest, LoadsLibraryByAbsolutePath) {
    const std::u16string libc = GetModulePathOf(reinterpret_cast<const void*>(&::dlsym));
    HMODULE module = LoadLibrary(libc);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "strlen"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "no_such_function_here"), nullptr);
    EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
    ::dlclose(module);
}

// A library in a folder whose name is not UTF-8 loads, and its path comes back as given.
TEST(ModuleTest, LoadsFromFolderWhoseNameIsNotUtf8) {
    // The test uses dlopen directly because LoadLibrary does not take a bare name; the loader's
    // search finds the installed zlib.
    void* zlib = ::dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(zlib, nullptr);
    const std::u16string original = GetModulePathOf(::dlsym(zlib, "zlibVersion"));
    std::string bytes;
    {
        FileReader reader;
        ASSERT_TRUE(reader.Open(original));
        bytes.resize(static_cast<size_t>(reader.Size().value_or(0)));
        ASSERT_EQ(reader.Read(bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
    }
    ::dlclose(zlib);

    zk::testing::TempDir dir;
    // 0xE9 opens a three-byte UTF-8 sequence, but 0xFF can never continue one, so the name is
    // invalid UTF-8.
    ASSERT_EQ(::mkdir((ToUtf8(dir.path()) + "/lib\xE9\xFF").c_str(), 0755), 0);
    const auto entries = ListDirectory(dir.path());
    ASSERT_TRUE(entries && entries->size() == 1);
    // The folder name is taken from the listing, so the path carries those bytes in the form the
    // platform layer itself gives them.
    const std::u16string copy = dir.File((*entries)[0].name) + u"/libz-copy.so";
    ASSERT_TRUE(WriteFile(copy, bytes));

    HMODULE module = LoadLibrary(copy);
    ASSERT_NE(module, nullptr) << LastLoadErrorText();
    void* symbol = GetProcAddress(module, "zlibVersion");
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(GetModulePathOf(symbol), copy);
    ::dlclose(module);

    SetLastError(0);
    // The explicit length 2 keeps the NUL in the string. Cut at that NUL, the path would name the
    // valid copy and load.
    EXPECT_EQ(LoadLibrary(copy + std::u16string(u"\0x", 2)), nullptr);
    EXPECT_EQ(GetLastError(), kErrorInvalidName);
}

}  // namespace
}  // namespace os
