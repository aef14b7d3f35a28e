#include "foundation/PinyinInitials.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/Conversions.h"
#include "testing/TempDir.h"

namespace zk::win32 {
namespace {

std::string Initials(const char* text) {
    std::string out = "old";
    EXPECT_EQ(GetPinyinInitials(text, &out), 1);
    return out;
}

std::string Gbk(const std::u16string& text) {
    std::string out;
    WideToGbk(text.data(), text.size(), &out);
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PinyinInitialsTest, MapsEachByteOrCharacter) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } const cases[] = {
        {"ascii", "Setup-1.2 (x64).exe", "Setup-1.2 (x64).exe"},
        {"empty", "", ""},
        // Level 1: 啊 opens "a" (1601), 1636 is its last, 1637 opens "b".
        {"first level-1", "\xB0\xA1", "a"},
        {"last of a row", "\xB0\xC4", "a"},
        {"first of a row", "\xB0\xC5", "b"},
        {"last level-1", "\xD7\xF9", "z"},
        {"mixed", Gbk(u"\u4E2Da\u6587 \u4E0B\u8F7D"), "zaw xz"},  // 中a文 下载
        // Level 2 in code order: 亍丌兀丐廿卅丕亘丞鬲孬噩丨禺丿匕, the strokes without initial.
        {"level-2 start",
         "\xD8\xA1\xD8\xA2\xD8\xA3\xD8\xA4\xD8\xA5\xD8\xA6\xD8\xA7\xD8\xA8"
         "\xD8\xA9\xD8\xAA\xD8\xAB\xD8\xAC\xD8\xAD\xD8\xAE\xD8\xAF\xD8\xB0",
         "CJWGNSPGCGNE[Y[B"},
        {"last level-2", "\xF7\xFE", "Z"},  // 齄
        // Codes outside both tables stay as they are: the unused end of area 55,
        // the areas after level 2, and the symbol areas before level 1.
        {"after level 1", "\xD7\xFA", "\xD7\xFA"},
        {"after level 2", "\xF8\xA1", "\xF8\xA1"},
        {"symbols", "\xA1\xA1", "\xA1\xA1"},
        // A lead byte without its trail is copied alone, also before the end.
        {"lead before end", "a\xD6", "a\xD6"},
        {"lead before ascii",
         "\xD6"
         "A",
         "\xD6"
         "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Initials(c.text.c_str()), c.expected);
    }
    EXPECT_EQ(Initials(nullptr), "");
}

// The checked-in table is the generator's output, not a hand edit.
TEST(PinyinInitialsTest, GeneratorReproducesCheckedInTable) {
    if (std::system("command -v uconv >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "uconv (icu-devtools) is not installed: the generated table is not checked";
    }
    zk::testing::TempDir dir;
    const std::string out = WideToUtf8(dir.File(u"level2.txt"));
    const std::string command = std::string(ZK_PINYIN_GENERATOR) + " > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string generated = ReadFile(out);
    EXPECT_EQ(generated.size(), 3008u);
    EXPECT_EQ(generated, ReadFile(ZK_PINYIN_TABLE));
}

}  // namespace
}  // namespace zk::win32
