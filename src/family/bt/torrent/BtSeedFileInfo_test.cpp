/*
 * Tests CBtSeedFileInfo on records built in memory, without an engine. RecordBlock lays out a
 * header, the file entries and the tracker entries in one byte buffer and fills in matching counts
 * and offsets. The tests either read such a record back through the getters or spoil one field
 * first and check the result of CreateFromRecord.
 */
#include "family/bt/torrent/BtSeedFileInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ZkTorvane {
namespace {

// A seed-file record with its arrays behind it in one block, as the engine hands one out.
class RecordBlock {
public:
    // The buffer starts zeroed, so fields not set here are 0. With four names and two URLs the
    // files begin right after the header and the trackers four file entries later. REQUIRES: names
    // and URLs that fit their fields, since the copies take the strings' own sizes.
    RecordBlock(const std::vector<std::u16string>& names, const std::vector<std::u16string>& urls)
        : m_bytes(sizeof(te_seed_file_info) + names.size() * sizeof(te_file_record) +
                  urls.size() * sizeof(te_tracker_record)) {
        te_seed_file_info* info = record();
        info->info_hash[0] = 0xAB;
        info->title_length = 5;
        // Five UTF-16 characters are 10 bytes; no terminator is copied, as title_length gives the
        // end.
        std::memcpy(info->title, u"Title", 10);
        info->file_count = static_cast<uint32_t>(names.size());
        info->file_offset = names.empty() ? 0 : sizeof(te_seed_file_info);
        for (size_t i = 0; i < names.size(); ++i) {
            te_file_record file{};
            file.size = 10 * (i + 1);
            file.name_length = static_cast<uint32_t>(names[i].size());
            std::memcpy(file.name, names[i].data(), names[i].size() * 2);
            std::memcpy(m_bytes.data() + info->file_offset + i * sizeof file, &file, sizeof file);
        }
        info->tracker_count = static_cast<uint32_t>(urls.size());
        info->tracker_offset =
            urls.empty()
                ? 0
                : uint32_t(sizeof(te_seed_file_info) + names.size() * sizeof(te_file_record));
        for (size_t i = 0; i < urls.size(); ++i) {
            te_tracker_record tracker{};
            tracker.length = static_cast<uint32_t>(urls[i].size());
            std::memcpy(tracker.url, urls[i].data(), urls[i].size() * 2);
            std::memcpy(m_bytes.data() + info->tracker_offset + i * sizeof tracker, &tracker,
                        sizeof tracker);
        }
    }
    te_seed_file_info* record() { return reinterpret_cast<te_seed_file_info*>(m_bytes.data()); }

private:
    std::vector<uint8_t> m_bytes;
};

// Frees text after copying it, so the caller must set its pointer to null before passing it to a
// getter again.
std::u16string Take(os::BSTR text) {
    std::u16string copy = os::BstrToString(text);
    os::SysFreeString(text);
    return copy;
}

TEST(BtSeedFileInfoTest, ReadsTheRecordWithoutPaddingAndThumbnailFiles) {
    RecordBlock block({u"a.bin", u"_____padding_file_0", u"thumbs.db", u"b.bin"},
                      {u"http://t1/announce", u"udp://t2:80"});
    os::ComPtr<CBtSeedFileInfo> info;
    ASSERT_EQ(CBtSeedFileInfo::CreateFromRecord(block.record(), &info), S_OK);
    uint8_t id[20] = {};
    EXPECT_EQ(info->GetInfoId(id), S_OK);
    EXPECT_EQ(id[0], 0xAB);
    os::BSTR text = nullptr;
    ASSERT_EQ(info->GetTitle(&text), S_OK);
    EXPECT_EQ(Take(text), u"Title");
    uint32_t count = 0;
    EXPECT_EQ(info->GetTrackerCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    text = nullptr;
    ASSERT_EQ(info->GetTrackerUrl(1, &text), S_OK);
    EXPECT_EQ(Take(text), u"udp://t2:80");
    text = nullptr;
    // With two trackers the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(info->GetTrackerUrl(2, &text), E_INVALIDARG);
    os::ComPtr<IFileInfoList> list;
    ASSERT_EQ(info->GetFileList(list.Put()), S_OK);
    ASSERT_EQ(list->GetCount(&count), S_OK);
    // Four names went in; the padding file and thumbs.db are left out, which moves b.bin from
    // index 3 to 1.
    ASSERT_EQ(count, 2u);
    os::ComPtr<IFileInfo> second;
    ASSERT_EQ(list->GetItem(1, second.Put()), S_OK);
    text = nullptr;
    ASSERT_EQ(second->GetName(&text), S_OK);
    EXPECT_EQ(Take(text), u"b.bin");
}

TEST(BtSeedFileInfoTest, TorrentWithoutTrackersOrFilesHasEmptyLists) {
    RecordBlock block({}, {});
    os::ComPtr<CBtSeedFileInfo> info;
    ASSERT_EQ(CBtSeedFileInfo::CreateFromRecord(block.record(), &info), S_OK);
    // Starts at a value other than 0, so a getter that wrote nothing would be noticed.
    uint32_t count = 9;
    EXPECT_EQ(info->GetTrackerCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    os::BSTR text = nullptr;
    EXPECT_EQ(info->GetTrackerUrl(0, &text), E_INVALIDARG);
    os::ComPtr<IFileInfoList> list;
    // No files still means a list object with count 0, not a missing list.
    ASSERT_EQ(info->GetFileList(list.Put()), S_OK);
    EXPECT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST(BtSeedFileInfoTest, RefusesRecordsItCannotReadSafelyAndCutsLengths) {
    struct Case {
        const char* name;
        void (*spoil)(te_seed_file_info*);
        HRESULT expected;
    } cases[] = {
        {"files past 32-bit offsets",
         [](te_seed_file_info* r) {
             // One entry more than fits between the offset and UINT32_MAX. With 100 bytes left and
             // entries of 30 it would be 100 / 30 + 1 = 4 entries, or 120 bytes.
             r->file_count = (UINT32_MAX - r->file_offset) / sizeof(te_file_record) + 1;
         },
         E_FAIL},
        {"more files than a torrent may have",
         [](te_seed_file_info* r) { r->file_count = TE_MAX_TORRENT_FILES + 1; }, E_FAIL},
        {"trackers above the cap", [](te_seed_file_info* r) { r->tracker_count = 1025; }, E_FAIL},
        {"files inside the header", [](te_seed_file_info* r) { r->file_offset = 8; }, E_FAIL},
        {"trackers without a place", [](te_seed_file_info* r) { r->tracker_offset = 0; }, E_FAIL},
        {"overlong lengths",
         [](te_seed_file_info* r) {
             r->title_length = 0xFFFFFFFF;
             reinterpret_cast<te_tracker_record*>(reinterpret_cast<uint8_t*>(r) + r->tracker_offset)
                 ->length = 5000;
         },
         S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordBlock block({u"a"}, {u"http://t/"});
        // Spoiled only after the block is built, so the buffer keeps its size for one file and one
        // tracker while the header claims something else.
        c.spoil(block.record());
        os::ComPtr<CBtSeedFileInfo> info;
        ASSERT_EQ(CBtSeedFileInfo::CreateFromRecord(block.record(), &info), c.expected);
        // A refused record leaves info null; only the case with overlong lengths goes on to the
        // checks below.
        if (!info) continue;
        os::BSTR text = nullptr;
        ASSERT_EQ(info->GetTitle(&text), S_OK);
        // The cut goes by length and not by a terminator: "Title" and the zeros after it count
        // together as 1024 characters.
        EXPECT_EQ(os::SysStringLen(text), 1024u);
        os::SysFreeString(text);
        text = nullptr;
        ASSERT_EQ(info->GetTrackerUrl(0, &text), S_OK);
        EXPECT_EQ(os::SysStringLen(text), 1024u);
        os::SysFreeString(text);
    }
}

}  // namespace
}  // namespace ZkTorvane
