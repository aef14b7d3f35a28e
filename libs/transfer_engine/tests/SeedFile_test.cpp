// Tests of parse_seed_file_u, the engine's torrent reader.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "transfer_engine.h"
#include "transfer_engine_control.h"

namespace {

class SeedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        te_ctl_reset();
        m_dir = std::filesystem::temp_directory_path() /
                ("te_seed_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(m_dir);
        EXPECT_EQ(te_ctl_live_total(), 0u);
    }

    te_result Parse(const std::string& bytes, te_seed_file_info** info) {
        const std::filesystem::path file = m_dir / "t.torrent";
        std::ofstream(file, std::ios::binary) << bytes;
        const std::u16string path = file.u16string();
        return parse_seed_file_u(path.data(), uint32_t(path.size()), info);
    }

    std::filesystem::path m_dir;
};

const uint8_t* Base(const te_seed_file_info* info) { return reinterpret_cast<const uint8_t*>(info); }

TEST_F(SeedFileTest, MultiFileTorrentGivesHashTitleFilesAndTrackers) {
    const std::string infoDict =
        "d5:filesld6:lengthi100e4:pathl3:sub5:a.txteed6:lengthi7e4:pathl5:b.bineee"
        "4:name4:Root12:piece lengthi16384e6:pieces0:e";
    const std::string torrent = "d8:announce9:http://t113:announce-listll9:http://t1el9:http://t2ee4:info" +
                                infoDict + "e";
    te_seed_file_info* info = nullptr;
    ASSERT_EQ(Parse(torrent, &info), TE_OK);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(te_ctl_live_count(TE_CTL_LIVE_SEED_FILE_INFO), 1u);

    uint8_t expected[20];
    SHA1(reinterpret_cast<const unsigned char*>(infoDict.data()), infoDict.size(), expected);
    EXPECT_EQ(std::memcmp(info->info_hash, expected, 20), 0);
    EXPECT_EQ(std::u16string(info->title, info->title_length), u"Root");

    ASSERT_EQ(+info->file_count, 2u);
    te_file_record file;
    std::memcpy(&file, Base(info) + info->file_offset, sizeof file);
    EXPECT_EQ(+file.size, 100u);
    EXPECT_EQ(std::u16string(file.path, file.path_length), u"sub");
    EXPECT_EQ(std::u16string(file.name, file.name_length), u"a.txt");
    std::memcpy(&file, Base(info) + info->file_offset + sizeof file, sizeof file);
    EXPECT_EQ(+file.path_length, 0u);
    EXPECT_EQ(std::u16string(file.name, file.name_length), u"b.bin");

    ASSERT_EQ(+info->tracker_count, 2u) << "the announce URL is not listed twice";
    te_tracker_record tracker;
    std::memcpy(&tracker, Base(info) + info->tracker_offset + sizeof tracker, sizeof tracker);
    EXPECT_EQ(std::u16string(tracker.url, tracker.length), u"http://t2");

    EXPECT_EQ(release_seed_file_info_u(info), TE_OK);
}

TEST_F(SeedFileTest, SingleFileTorrentNamesItsOneFile) {
    te_seed_file_info* info = nullptr;
    ASSERT_EQ(Parse("d4:infod6:lengthi42e4:name5:x.isoee", &info), TE_OK);
    ASSERT_EQ(+info->file_count, 1u);
    te_file_record file;
    std::memcpy(&file, Base(info) + info->file_offset, sizeof file);
    EXPECT_EQ(+file.size, 42u);
    EXPECT_EQ(std::u16string(file.name, file.name_length), u"x.iso");
    EXPECT_EQ(+info->tracker_count, 0u);
    EXPECT_EQ(release_seed_file_info_u(info), TE_OK);
}

TEST_F(SeedFileTest, MalformedTorrentsAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a dictionary", "i5e"},
        {"no info", "d8:announce1:xe"},
        {"string longer than the input", "d4:infod4:name99:xee"},
        {"missing terminator", "d4:infod6:lengthi1e4:name1:x"},
        {"trailing bytes", "d4:infod6:lengthi1e4:name1:xeeX"},
        {"negative length", "d4:infod6:lengthi-1e4:name1:xee"},
        {"no name", "d4:infod6:lengthi1eee"},
        {"file without path", "d4:infod5:filesld6:lengthi1eee4:name1:xee"},
        {"overlong integer", "d4:infod6:lengthi1234567890123456789012e4:name1:xee"},
        {"too deep", std::string(200, 'l') + std::string(200, 'e')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        te_seed_file_info* info = nullptr;
        EXPECT_NE(Parse(c.bytes, &info), TE_OK);
        EXPECT_EQ(info, nullptr);
    }
    const std::u16string missing = (m_dir / "missing.torrent").u16string();
    te_seed_file_info* info = nullptr;
    EXPECT_NE(parse_seed_file_u(missing.data(), uint32_t(missing.size()), &info), TE_OK);
}

}  // namespace
