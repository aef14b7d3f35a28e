// Tests of parse_seed_file_u, the engine's torrent reader.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "transfer_engine.h"
#include "transfer_engine_control.h"

namespace {

// Bencode pieces for building torrents in the tests.
std::string S(const std::string& text) { return std::to_string(text.size()) + ":" + text; }
// A bencoded integer: I(42) gives i42e.
std::string I(long long value) { return "i" + std::to_string(value) + "e"; }
// Joins items that are encoded already, so plain text has to go through S first.
std::string L(const std::vector<std::string>& items) {
    std::string out = "l";
    for (const std::string& item : items) out += item;
    return out + "e";
}
// A files entry of the given length and path components.
std::string F(long long length, const std::vector<std::string>& path,
              const std::string& extra = "") {
    // The components are encoded here, so callers pass plain names: F(1, {"d", "a.txt"}) gives
    // d6:lengthi1e4:pathl1:d5:a.txtee.
    std::vector<std::string> components;
    for (const std::string& c : path) components.push_back(S(c));
    return "d" + extra + S("length") + I(length) + S("path") + L(components) + "e";
}
// A torrent around the given files (a list of F entries) with enough piece hashes.
std::string MultiFile(const std::vector<std::string>& files, const std::string& name = "Root",
                      const std::string& pieces = std::string(20, 'h')) {
    // The default single hash covers one piece, so the files may add up to 16384 bytes before more
    // hashes are needed.
    return "d" + S("info") + "d" + S("files") + L(files) + S("name") + S(name) + S("piece length") +
           I(16384) + S("pieces") + S(pieces) + "ee";
}

// Copies of what the record held, usable after its release. paths and sizes run in step: entry i
// of both is file i.
struct Parsed {
    std::u16string title;
    std::vector<std::u16string> paths;  // folder + "/" + name, or the name alone
    std::vector<uint64_t> sizes;
};

// Gives each test an engine just reset and a folder of its own, and checks afterwards that the
// engine holds nothing. A test that gets a record must therefore release it, also when it checks
// only a count.
class SeedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(te_ctl_reset(), 1);
        // The test's name in the path keeps tests that run side by side out of each other's
        // folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("te_seed_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(m_dir);
        EXPECT_EQ(te_ctl_live_total(), 0u);
    }

    // Writes the bytes to a file and has the engine read it, since the parser takes a path and not
    // a buffer. On success the caller owns the record.
    te_result Parse(const std::string& bytes, te_seed_file_info** info) {
        const std::filesystem::path file = m_dir / "t.torrent";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the engine opens the file. Truncating lets one test parse several torrents in
        // turn.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        const std::u16string path = file.u16string();
        return parse_seed_file_u(path.data(), uint32_t(path.size()), info);
    }
    // Parses and reads the record back; false when refused.
    bool ParseFiles(const std::string& bytes, Parsed* out) {
        // Files are added to out without clearing it, so a Parsed that is used twice must be
        // emptied in between.
        te_seed_file_info* info = nullptr;
        if (Parse(bytes, &info) != TE_OK) return false;
        out->title.assign(info->title, info->title_length);
        for (uint32_t i = 0; i < info->file_count; ++i) {
            te_file_record file;
            // File records lie one after the other from file_offset on. Copying each out avoids
            // reading through a pointer that may not be aligned.
            std::memcpy(
                &file, reinterpret_cast<const uint8_t*>(info) + info->file_offset + i * sizeof file,
                sizeof file);
            std::u16string folder(file.path, file.path_length);
            std::u16string name(file.name, file.name_length);
            out->paths.push_back(folder.empty() ? name : folder + u"/" + name);
            out->sizes.push_back(file.size);
        }
        // Comes after the last read, because title, folders and names are taken straight from the
        // record.
        EXPECT_EQ(release_seed_file_info_u(info), TE_OK);
        return true;
    }
    static std::string Refusal() {
        char text[256];
        te_ctl_last_parse_refusal(text, sizeof text);
        return text;
    }

    std::filesystem::path m_dir;
};

// Offsets in the record count from its first byte, so they are added to a byte pointer.
const uint8_t* Base(const te_seed_file_info* info) {
    return reinterpret_cast<const uint8_t*>(info);
}

TEST_F(SeedFileTest, MultiFileTorrentGivesHashTitleFilesAndTrackers) {
    // Kept apart from the rest of the torrent because the hash is taken over exactly these bytes.
    const std::string infoDict =
        "d5:filesld6:lengthi100e4:pathl3:sub5:a.txteed6:lengthi7e4:pathl5:b.bineee"
        "4:name4:Root12:piece lengthi16384e6:pieces20:" +
        std::string(20, 'h') + "e";
    // The first tracker stands both as the announce URL and in the list, so three mentions make
    // two trackers.
    const std::string torrent =
        "d8:announce9:http://t113:announce-listll9:http://t1el9:http://t2ee4:info" + infoDict + "e";
    te_seed_file_info* info = nullptr;
    ASSERT_EQ(Parse(torrent, &info), TE_OK);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(te_ctl_live_count(TE_CTL_LIVE_SEED_FILE_INFO), 1u);

    uint8_t expected[20];
    // The info hash is the SHA-1 of the bencoded info dictionary, from its d to its closing e.
    SHA1(reinterpret_cast<const unsigned char*>(infoDict.data()), infoDict.size(), expected);
    EXPECT_EQ(std::memcmp(info->info_hash, expected, 20), 0);
    EXPECT_EQ(std::u16string(info->title, info->title_length), u"Root");

    ASSERT_EQ(+info->file_count, 2u);
    te_file_record file;
    std::memcpy(&file, Base(info) + info->file_offset, sizeof file);
    EXPECT_EQ(+file.size, 100u);
    // The last path component becomes the name and those before it the folder, so sub and a.txt
    // are split here. The second file has one component and hence an empty folder.
    EXPECT_EQ(std::u16string(file.path, file.path_length), u"sub");
    EXPECT_EQ(std::u16string(file.name, file.name_length), u"a.txt");
    std::memcpy(&file, Base(info) + info->file_offset + sizeof file, sizeof file);
    EXPECT_EQ(+file.path_length, 0u);
    EXPECT_EQ(std::u16string(file.name, file.name_length), u"b.bin");

    ASSERT_EQ(+info->tracker_count, 2u) << "the announce URL is not listed twice";
    te_tracker_record tracker;
    // Skips one record to read the second tracker. Its being t2 shows that the list's order is
    // kept and that the repeat took no slot.
    std::memcpy(&tracker, Base(info) + info->tracker_offset + sizeof tracker, sizeof tracker);
    EXPECT_EQ(std::u16string(tracker.url, tracker.length), u"http://t2");

    EXPECT_EQ(release_seed_file_info_u(info), TE_OK);
}

TEST_F(SeedFileTest, SingleFileTorrentNamesItsOneFile) {
    Parsed parsed;
    // A single file has its length in the info dictionary itself and no files list. 42 bytes in
    // pieces of 16 make three pieces, hence 60 bytes of hashes.
    ASSERT_TRUE(ParseFiles("d4:infod6:lengthi42e4:name5:x.iso12:piece lengthi16e6:pieces60:" +
                               std::string(60, 'h') + "ee\n",
                           &parsed))
        << "one trailing newline is accepted";
    EXPECT_EQ(parsed.paths, std::vector<std::u16string>{u"x.iso"});
    EXPECT_EQ(parsed.sizes, std::vector<uint64_t>{42});
}

TEST_F(SeedFileTest, NamesAreMadeSafeSingleComponents) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string name;
        // The last component is the file name, the others are folders. A folder that is empty, a
        // dot or a dot-dot is dropped, while such a file name turns into _, so a/.. becomes a/_.
        // Separators and control characters become one _ apiece, as in /etc/x to _etc_x.
        std::vector<std::u16string> paths;
        // The title comes from the torrent's name and follows the rule for a file name, so .. and
        // an empty name both give _.
        std::u16string title;
    } cases[] = {
        {"dot-dot components are dropped",
         {F(1, {"..", "..", "passwd"})},
         "Root",
         {u"passwd"},
         u"Root"},
        {"a dot-dot name gets a stand-in", {F(1, {"a", ".."})}, "..", {u"a/_"}, u"_"},
        {"an absolute name stays inside", {F(1, {"/etc/x"})}, "/etc", {u"_etc_x"}, u"_etc"},
        {"separators inside a component", {F(1, {"a\\b", "c/d"})}, "R", {u"a_b/c_d"}, u"R"},
        {"empty and dot components", {F(1, {"", ".", "x", ""})}, "", {u"x/_"}, u"_"},
        {"control characters and NUL",
         {F(1, {std::string("a\0b", 3), "c\x01\x7F"})},
         "R",
         {u"a_b/c__"},
         u"R"},
        {"duplicates get numbers before the extension",
         {F(1, {"d", "a.txt"}), F(1, {"d", "a.txt"}), F(1, {"d", "a.txt"}), F(1, {"d", "a.1.txt"})},
         "R",
         {u"d/a.txt", u"d/a.1.txt", u"d/a.2.txt", u"d/a.1.1.txt"},
         u"R"},
        {"a file named like a folder",
         {F(1, {"a"}), F(1, {"a", "b"})},
         "R",
         {u"a.1", u"a/b"},
         u"R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed parsed;
        ASSERT_TRUE(ParseFiles(MultiFile(c.files, c.name), &parsed)) << Refusal();
        // In the duplicates case the second and third a.txt take a.1.txt and a.2.txt. The fourth
        // file is really called a.1.txt, finds that name taken and becomes a.1.1.txt. In the last
        // case the folder a keeps its name although the file a is listed first, so folders have to
        // be known before files are named.
        EXPECT_EQ(parsed.paths, c.paths);
        EXPECT_EQ(parsed.title, c.title);
    }
}

TEST_F(SeedFileTest, ThePlainNameWinsUnlessItIsNotUtf8) {
    const std::string pieces = S("piece length") + I(16) + S("pieces") + S(std::string(20, 'h'));
    Parsed parsed;
    // Both names are valid here and they differ, so the title shows which one was used.
    ASSERT_TRUE(ParseFiles("d4:infod6:lengthi1e4:name5:plain10:name.utf-85:other" + pieces + "ee",
                           &parsed));
    EXPECT_EQ(parsed.title, u"plain");
    // ParseFiles appends to the lists, so the first result has to go.
    parsed = {};
    // The byte B0 cannot start a UTF-8 character, so the plain name is no UTF-8 and name.utf-8
    // steps in. Its bytes E4 B8 AD are U+4E2D.
    ASSERT_TRUE(
        ParseFiles("d4:infod6:lengthi1e4:name2:\xB0\xA1"
                   "10:name.utf-83:\xE4\xB8\xAD" +
                       pieces + "ee",
                   &parsed));
    EXPECT_EQ(parsed.title, u"\u4E2D");
}

TEST_F(SeedFileTest, LongNamesAreCutOnACharacterBoundaryAndKeptUnique) {
    // 1023 ASCII characters, then a character outside the BMP (a surrogate pair).
    const std::string stem(1023, 'n');
    // 1023 units and a pair of two make 1025, one more than the 1024 that are kept. Cutting at
    // 1024 would leave half a pair, so 1023 remain. The endings are cut off too, which makes the
    // two names equal.
    const std::string longName = stem + "\xF0\x9F\x98\x80" + "-first";
    const std::string otherName = stem + "\xF0\x9F\x98\x80" + "-second";
    Parsed parsed;
    ASSERT_TRUE(ParseFiles(MultiFile({F(1, {longName}), F(1, {otherName})}), &parsed)) << Refusal();
    ASSERT_EQ(parsed.paths.size(), 2u);
    EXPECT_EQ(parsed.paths[0], std::u16string(1023, u'n')) << "the pair is not split";
    // The number has to fit in the same 1024 units, so the stem gives way: 1022 + 2 for .1.
    EXPECT_EQ(parsed.paths[1], std::u16string(1022, u'n') + u".1");
    EXPECT_EQ(std::set<std::u16string>(parsed.paths.begin(), parsed.paths.end()).size(), 2u);
}

// Far more files than a small cap would let through, all of one name: each
// gets a number of its own, and the record holds them all.
TEST_F(SeedFileTest, AHundredThousandFilesOfOneNameGetUniquePaths) {
    constexpr int kFiles = 100000;
    std::string list = "l";
    // Encoded once and appended many times, which spares a vector of a hundred thousand strings.
    const std::string entry = F(1, {"d", "a.txt"});
    for (int i = 0; i < kFiles; ++i) list += entry;
    list += "e";
    // Built by hand for the larger piece length: one hash over 2^20 bytes covers the 100000
    // one-byte files, while the 16384 of MultiFile would need seven hashes.
    const std::string torrent = "d" + S("info") + "d" + S("files") + list + S("name") + S("R") +
                                S("piece length") + I(1 << 20) + S("pieces") +
                                S(std::string(20, 'h')) + "ee";
    Parsed parsed;
    ASSERT_TRUE(ParseFiles(torrent, &parsed)) << Refusal();
    ASSERT_EQ(parsed.paths.size(), size_t(kFiles));
    EXPECT_EQ(parsed.paths[0], u"d/a.txt");
    // The first file keeps its plain name, so the copies are numbered from 1 to 99999.
    EXPECT_EQ(parsed.paths[kFiles - 1], u"d/a.99999.txt");
    EXPECT_EQ(std::set<std::u16string>(parsed.paths.begin(), parsed.paths.end()).size(),
              size_t(kFiles));
}

// Names that differ only in the two characters a numbered copy cuts off all
// compete for one sequence of numbers and each copy takes the next one (how
// long that takes is bench/torrent_repeats_bench's NamesCutToOneStem).
TEST_F(SeedFileTest, NamesCutToOneStemShareTheirNumbers) {
    constexpr int kNames = 1500;
    // With the two letters added below, a name is exactly 1024 units long and is kept uncut. A
    // copy loses those two letters to its number.
    const std::string common(1022, 'c');
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<std::string> files;
    for (int i = 0; i < kNames; ++i) {
        // The remainder and the quotient by 62 make a different pair for each i; the largest
        // quotient is 1499 / 62 = 24, well inside the letters.
        const std::string name = common + letters[i % 62] + letters[i / 62];
        files.push_back(F(1, {name}));
        // The repeat forces a numbered copy, so even places hold the names as given and odd places
        // the copies.
        files.push_back(F(1, {name}));
    }
    Parsed parsed;
    ASSERT_TRUE(ParseFiles(MultiFile(files), &parsed)) << Refusal();
    ASSERT_EQ(parsed.paths.size(), size_t(2 * kNames));
    EXPECT_EQ(parsed.paths[1], std::u16string(1022, u'c') + u".1");
    // The last copy is the 1500th from the shared stem. Its .1500 takes five units, which leaves
    // 1019 of the 1024.
    EXPECT_EQ(parsed.paths[2 * kNames - 1], std::u16string(1019, u'c') + u".1500");
    EXPECT_EQ(std::set<std::u16string>(parsed.paths.begin(), parsed.paths.end()).size(),
              size_t(2 * kNames));
}

TEST_F(SeedFileTest, PaddingAndSymlinkEntriesAreAccepted) {
    Parsed parsed;
    // The padding entry has no path and the link has no length, yet neither is refused: the attr
    // value p brings a made-up name, and the link counts as 0 bytes.
    ASSERT_TRUE(ParseFiles(MultiFile({F(10, {"a"}), "d4:attr1:p6:lengthi6ee", F(0, {"b"}),
                                      "d4:attr1:l4:pathl4:linkee"}),
                           &parsed))
        << Refusal();
    EXPECT_EQ(parsed.paths,
              (std::vector<std::u16string>{u"a", u"_____padding_file_1", u"b", u"link"}));
    EXPECT_EQ(parsed.sizes, (std::vector<uint64_t>{10, 6, 0, 0}));
}

TEST_F(SeedFileTest, StructurallyInvalidTorrentsAreRefusedWithTheirReason) {
    const std::string twenty(20, 'h');
    const std::string file = F(100, {"a"});
    // Closes the body into an info dictionary inside the outer one, so a case spells out just the
    // info keys it is about.
    const auto wrap = [](const std::string& body) { return "d" + S("info") + "d" + body + "ee"; };
    // A sound beginning with one file of 100 bytes, so that the case's own fault is what gets
    // refused.
    const std::string files = S("files") + L({file}) + S("name") + S("R");
    struct Case {
        const char* what;
        std::string bytes;
        // The text names the check that has to fire. With pieces of 50 the 100 bytes need two
        // hashes and one is given. Twenty files of 999999999999999999 bytes come to about 2.0e19,
        // above the 1.8e19 that 64 bits hold. The two folders of 600 characters make a path of
        // 1201.
        const char* reason;
    } cases[] = {
        {"empty", "", "not a bencoded dictionary"},
        {"not a dictionary", "i5e", "not a bencoded dictionary"},
        {"no info", "d8:announce1:xe", "no info dictionary"},
        {"string longer than the input", "d4:infod4:name99:xee", "not a bencoded dictionary"},
        {"missing terminator", "d4:infod6:lengthi1e4:name1:x", "not a bencoded dictionary"},
        {"trailing bytes", "d4:infod6:lengthi1e4:name1:xeeX", "not a bencoded dictionary"},
        {"two trailing newlines",
         wrap(files + S("piece length") + I(16384) + S("pieces") + S(twenty)) + "\n\n",
         "not a bencoded dictionary"},
        {"negative length", "d4:infod6:lengthi-1e4:name1:xee",
         "the length is not a non-negative integer"},
        {"no name", "d4:infod6:lengthi1eee", "no name"},
        {"file without path", wrap(S("files") + L({"d6:lengthi1ee"}) + S("name") + S("x")),
         "a file has no path"},
        {"overlong integer", "d4:infod6:lengthi1234567890123456789012e4:name1:xee",
         "not a bencoded dictionary"},
        {"too deep", std::string(200, 'l') + std::string(200, 'e'), "not a bencoded dictionary"},
        {"piece length missing", wrap(files + S("pieces") + S(twenty)),
         "the piece length is missing or not a positive integer"},
        {"piece length negative", wrap(files + S("piece length") + I(-1) + S("pieces") + S(twenty)),
         "the piece length is missing or not a positive integer"},
        {"piece length a string",
         wrap(files + S("piece length") + S("16") + S("pieces") + S(twenty)),
         "the piece length is missing or not a positive integer"},
        {"pieces not a string", wrap(files + S("piece length") + I(16384) + S("pieces") + I(5)),
         "the pieces are not a string of 20-byte hashes"},
        {"pieces not a multiple of 20",
         wrap(files + S("piece length") + I(16384) + S("pieces") + S("abc")),
         "the pieces are not a string of 20-byte hashes"},
        {"too few hashes", wrap(files + S("piece length") + I(50) + S("pieces") + S(twenty)),
         "too few piece hashes for the total size"},
        {"empty files list",
         wrap(S("files") + L({}) + S("name") + S("R") + S("piece length") + I(16) + S("pieces") +
              S(twenty)),
         "the files list is empty"},
        {"total size 0", MultiFile({F(0, {"a"})}), "the total size is 0"},
        {"sizes overflow 64 bits",
         MultiFile(std::vector<std::string>(20, F(999999999999999999, {"a"}))),
         "the file sizes overflow 64 bits"},
        {"only a version-2 file tree",
         wrap(S("file tree") + "de" + S("name") + S("R") + S("piece length") + I(16384)),
         "torrents with only a version-2 file tree are not read"},
        {"a folder path beyond its field",
         MultiFile({F(1, {std::string(600, 'a'), std::string(600, 'b'), "c"})}),
         "a folder path is longer than the engine keeps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        te_seed_file_info* info = nullptr;
        EXPECT_NE(Parse(c.bytes, &info), TE_OK);
        EXPECT_EQ(info, nullptr);
        // Comparing the reason shows that the refusal came from the intended check and not from
        // some other flaw in the bytes.
        EXPECT_EQ(Refusal(), c.reason);
    }
    const std::u16string missing = (m_dir / "missing.torrent").u16string();
    te_seed_file_info* info = nullptr;
    // A file that does not exist must be refused as well; here just the result is checked, not the
    // reason.
    EXPECT_NE(parse_seed_file_u(missing.data(), uint32_t(missing.size()), &info), TE_OK);
}

TEST_F(SeedFileTest, MoreTrackersThanARecordHoldsAreRefused) {
    std::vector<std::string> tier;
    // Counts up to and including 1024, which makes 1025 different trackers, one more than the next
    // test shows to be accepted.
    for (int i = 0; i <= 1024; ++i) tier.push_back(S("http://t" + std::to_string(i)));
    const std::string body = MultiFile({F(1, {"a"})});
    // substr(1) takes the opening d off the finished torrent, so the announce-list joins its outer
    // dictionary in front of the info key.
    const std::string torrent = "d" + S("announce-list") + L({L(tier)}) + body.substr(1);
    te_seed_file_info* info = nullptr;
    EXPECT_NE(Parse(torrent, &info), TE_OK);
    EXPECT_EQ(Refusal(), "more trackers than the engine reads");
}

// Repeats of kept trackers are dropped (how long that takes is
// bench/torrent_repeats_bench's RepeatedTrackers).
TEST_F(SeedFileTest, RepeatedTrackersAreDropped) {
    std::string tier = "l";
    for (int i = 0; i < 1024; ++i) tier += S("http://t" + std::to_string(i));
    // The tier is full with 1024 different trackers by now. These repeats pass only if the limit
    // is applied to the trackers kept, not to those read.
    for (int i = 0; i < 100000; ++i) tier += S("http://t" + std::to_string(i % 1024));
    tier += "e";
    const std::string body = MultiFile({F(1, {"a"})});
    const std::string torrent = "d" + S("announce-list") + "l" + tier + "e" + body.substr(1);
    te_seed_file_info* info = nullptr;
    ASSERT_EQ(Parse(torrent, &info), TE_OK) << Refusal();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(+info->tracker_count, 1024u);
    EXPECT_EQ(release_seed_file_info_u(info), TE_OK);
}

// What a torrent may make the engine hold is bounded before it is allocated:
// its records by the file count, its parsed values by a count that is also
// bounded by the input's size.
TEST_F(SeedFileTest, TorrentsBeyondTheMemoryBoundsAreRefused) {
    std::vector<std::string> files(TE_MAX_TORRENT_FILES + 1, F(1, {"f"}));
    // Twenty hashes cover 20 x 16384 = 327680 bytes of one-byte files, so that the number of files
    // and not a lack of hashes is what gets refused.
    const std::string tooManyFiles = MultiFile(files, "R", std::string(20 * 20, 'h'));
    // Lets go of the entries before the next inputs are built.
    files = {};
    te_seed_file_info* info = nullptr;
    EXPECT_NE(Parse(tooManyFiles, &info), TE_OK);
    EXPECT_EQ(Refusal(), "more files than the engine reads");

    const std::string body = MultiFile({F(1, {"a"})});
    std::string emptyLists = "l";
    // An empty list takes two bytes, so this input holds very many values for its size and runs
    // into the bound that depends on the size.
    for (int i = 0; i < 100000; ++i) emptyLists += "le";
    emptyLists += "e";
    // Four bytes per value, past what the fixed bound lets through.
    std::string run = "l";
    for (int i = 0; i < 1000; ++i) run += "i10e";
    run += "e";
    std::string integers = "l";
    // One run is a list of 1000 integers and so counts as 1001 values. The loop goes on until the
    // total is past 16 times the file limit.
    for (size_t values = 0; values <= size_t(16) * TE_MAX_TORRENT_FILES; values += 1001)
        integers += run;
    integers += "e";
    for (const std::string* ignored : {&emptyLists, &integers}) {
        SCOPED_TRACE(ignored->size());
        // The values sit under the key x, outside the info dictionary. They must count against the
        // bound all the same, since they have to be parsed to get past them.
        EXPECT_NE(Parse("d" + S("x") + *ignored + body.substr(1), &info), TE_OK);
        // The bound belongs to the bencode reader, so the reason is the same as for malformed
        // input.
        EXPECT_EQ(Refusal(), "not a bencoded dictionary");
    }
}

TEST_F(SeedFileTest, AFifoIsRefusedWithoutBlocking) {
    const std::filesystem::path fifo = m_dir / "pipe.torrent";
    // Owner read and write are granted, so the refusal cannot come from missing permission.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::u16string path = fifo.u16string();
    te_seed_file_info* info = nullptr;
    // Opening a FIFO without a writer would block this thread for ever.
    EXPECT_NE(parse_seed_file_u(path.data(), uint32_t(path.size()), &info), TE_OK);
    // The reason shows that the kind of file was looked at, rather than the read failing for some
    // other cause.
    EXPECT_EQ(Refusal(), "not a readable regular file of at most 64 MiB");
}

}  // namespace
