#include "platform/Module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/LastError.h"
#include "testing/TempDir.h"

namespace os {
namespace {

void OwnCode() {}

TEST(ModuleTest, ModuleOfOwnCodeIsTheProgramAndLibrariesKeepTheirPath) {
    const std::u16string exe = GetExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), u'/');
    EXPECT_TRUE(FileExists(exe));
    EXPECT_EQ(GetModulePathOf(reinterpret_cast<const void*>(&OwnCode)), exe);

    const std::u16string libc = GetModulePathOf(reinterpret_cast<const void*>(&::dlsym));
    ASSERT_FALSE(libc.empty());
    EXPECT_EQ(libc.front(), u'/');
    EXPECT_NE(libc, exe);
    EXPECT_TRUE(FileExists(libc));
    EXPECT_EQ(GetModulePathOf(nullptr), u"");
}

TEST(ModuleTest, LoadLibraryFailuresSetTheirErrors) {
    zk::testing::TempDir dir;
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

}  // namespace
}  // namespace os
