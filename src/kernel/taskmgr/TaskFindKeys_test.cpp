#include "kernel/taskmgr/TaskFindKeys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/sql/SqlResultSet.h"

namespace ZkTorvane {
namespace {

// One lookup row of kind: task id 5 and the value under test in its column
// (a URL as text, a hash as a blob; null: the column is NULL).
struct RowValue {
    RowValue() = default;
    RowValue(const char16_t* t) : text(t) {}
    RowValue(std::vector<uint8_t> bytes) : blob(std::move(bytes)), isBlob(true) {}

    const char16_t* text = nullptr;
    std::vector<uint8_t> blob;
    bool isBlob = false;
};

std::optional<uint32_t> MatchOne(const CTaskFindKeys& keys, const RowValue& value) {
    CSqlResultSet rows;
    rows.SetColumnCount(kFindFileHashColumn + 1);
    const int valueColumn = keys.GetKind() == kFindByInfoId     ? 0
                            : keys.GetKind() == kFindByFileHash ? kFindFileHashColumn
                                                                : kFindUrlColumn;
    const int idColumn = keys.GetKind() == kFindByInfoId ? 1 : 0;
    for (int column = 0; column <= kFindFileHashColumn; ++column) {
        if (column == idColumn) {
            rows.AddInt64(5);
        } else if (column == valueColumn && value.isBlob) {
            rows.AddBlob(value.blob.data(), value.blob.size());
        } else if (column == valueColumn && value.text) {
            const std::u16string text(value.text);
            rows.AddText(text.data(), text.size());
        } else {
            rows.AddNull();
        }
    }
    int64_t id = 0;
    uint8_t infoId[20] = {};
    const std::optional<uint32_t> index = keys.MatchRow(rows.GetRow(0), &id, infoId);
    if (index) {
        EXPECT_EQ(id, 5);
    }
    return index;
}

const std::u16string kLink =
    u"http://h.example/f.zv?type=zvod&tcid=15161718191a1b1c1d1e1f202122232425262728"
    u"&gcid=0102030405060708090a0b0c0d0e0f1011121314&name=movie&ext=.mkv&filesize=1000";

// Keys are outside data: odd ones are kept or left out, never misread.
TEST(TaskFindKeysTest, UrlKeysTakeTheSearchedFormOfAnyText) {
    const std::u16string longUrl = u"http://a.example/" + std::u16string(100000, u'X');
    const std::u16string longFolded = u"http://a.example/" + std::u16string(100000, u'x');
    const char16_t* keys[] = {
        u"HTTP://A.example/B//",        nullptr, u"", u"/\\/", longUrl.c_str(),
        u"http://\u00C4.example/\u0130"};
    CTaskFindKeys map;
    ASSERT_EQ(map.Build(kFindByUrl, keys, 6), S_OK);
    EXPECT_EQ(map.GetSingleUrl(), nullptr);
    const struct {
        uint32_t index;
        const char16_t* searched;  // null: the index owns no entry
    } cases[] = {
        {0, u"http://a.example/b/"},
        {1, nullptr},
        {2, u""},
        {3, u"/"},
        {4, longFolded.c_str()},
        {5, u"http://\u00C4.example/\u0130"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const char16_t* key = map.GetKey(c.index);
        if (!c.searched) {
            EXPECT_EQ(key, nullptr);
            continue;
        }
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(std::u16string(key), c.searched);
        EXPECT_EQ(MatchOne(map, {c.searched}), c.index);
    }
    // Beyond ASCII the case stays.
    EXPECT_EQ(MatchOne(map, {u"http://\u00E4.example/i"}), std::nullopt);
}

// A later key of the same form takes the entry over; the earlier index then
// owns none.
TEST(TaskFindKeysTest, ALaterKeyOfTheSameFormTakesTheEntryOver) {
    const char16_t* keys[] = {u"http://a/x", u"HTTP://A/X", u"http://a/y"};
    CTaskFindKeys map;
    ASSERT_EQ(map.Build(kFindByUrl, keys, 3), S_OK);
    EXPECT_EQ(map.GetKey(0), nullptr);
    EXPECT_EQ(MatchOne(map, {u"Http://a/X"}), 1u);
    const char16_t* same[] = {u"http://a/x", u"http://A/x"};
    ASSERT_EQ(map.Build(kFindByUrl, same, 2), S_OK);
    ASSERT_NE(map.GetSingleUrl(), nullptr);
    EXPECT_EQ(*map.GetSingleUrl(), u"http://a/x");
}

// Rows are outside data too: a hash of another length, a NULL or text in the
// hash column, a URL that is no offline link or whose link has no GCID match
// no key.
TEST(TaskFindKeysTest, RowsOfNoKeyMatchNothing) {
    const uint8_t info[20] = {9, 8, 7};
    const uint8_t hash[16] = {1, 2, 3};
    const char16_t* infoKey[] = {reinterpret_cast<const char16_t*>(info)};
    const char16_t* hashKey[] = {reinterpret_cast<const char16_t*>(hash)};
    const char16_t* linkKey[] = {kLink.c_str()};
    CTaskFindKeys byInfo, byHash, byLink;
    ASSERT_EQ(byInfo.Build(kFindByInfoId, infoKey, 1), S_OK);
    ASSERT_EQ(byHash.Build(kFindByFileHash, hashKey, 1), S_OK);
    ASSERT_EQ(byLink.Build(kFindByOfflineGcid, linkKey, 1), S_OK);
    const std::vector<uint8_t> info20(info, info + 20);
    const std::vector<uint8_t> hash16(hash, hash + 16);
    const struct {
        const char* what;
        const CTaskFindKeys& keys;
        RowValue value;
        std::optional<uint32_t> expected;
    } cases[] = {
        {"info hash", byInfo, RowValue(info20), 0u},
        {"info hash of 16 bytes", byInfo, RowValue(hash16), std::nullopt},
        {"info hash NULL", byInfo, RowValue(), std::nullopt},
        {"info hash as text", byInfo, {u"09080700000000000000"}, std::nullopt},
        {"file hash", byHash, RowValue(hash16), 0u},
        {"file hash of 20 bytes", byHash, RowValue(info20), std::nullopt},
        {"file hash empty", byHash, RowValue(std::vector<uint8_t>{}), std::nullopt},
        {"link", byLink, {kLink.c_str()}, 0u},
        {"plain URL", byLink, {u"http://h.example/f.zv"}, std::nullopt},
        {"link without GCID",
         byLink,
         {u"http://h.example/f.zv?type=zvod&name=m&ext=.mkv"},
         std::nullopt},
        {"link NULL", byLink, RowValue(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MatchOne(c.keys, c.value), c.expected);
    }
}

// The item step takes the row's key when the task confirms it, else the key
// the task's own key finds.
TEST(TaskFindKeysTest, TheItemStepConfirmsOrLooksTheTasksKeyUp) {
    const char16_t* keys[] = {u"http://a/one", u"http://a/two"};
    CTaskFindKeys map;
    ASSERT_EQ(map.Build(kFindByUrl, keys, 2), S_OK);
    EXPECT_EQ(map.ConfirmKey(0u, {u"HTTP://A/ONE"}), 0u);
    EXPECT_EQ(map.ConfirmKey(0u, {u"http://a/two"}), 1u);
    EXPECT_EQ(map.ConfirmKey(7u, {u"http://a/two"}), 1u);
    EXPECT_EQ(map.ConfirmKey(std::nullopt, {u"http://a/three"}), std::nullopt);

    const char16_t* links[] = {kLink.c_str()};
    ASSERT_EQ(map.Build(kFindByOfflineGcid, links, 1), S_OK);
    const uint8_t gcid[20] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                              11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    FoundTaskKeys moved{u"http://elsewhere/"};
    EXPECT_EQ(map.ConfirmKey(0u, moved), std::nullopt);
    moved.gcid = gcid;
    EXPECT_EQ(map.ConfirmKey(0u, moved), 0u);
}

TEST(TaskFindKeysTest, BuildRefusesWhatCannotBeSearched) {
    const char16_t* nulls[] = {nullptr};
    // A lone surrogate has no GBK form.
    const char16_t lone[] = {u'h', 0xD800, 0};
    const char16_t* plain[] = {u"http://a/", u"", lone};
    CTaskFindKeys map;
    EXPECT_EQ(map.Build(4, plain, 1), E_INVALIDARG);
    EXPECT_EQ(map.Build(kFindByUrl, nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(map.Build(kFindByUrl, plain, 0), E_INVALIDARG);
    EXPECT_EQ(map.Build(kFindByFileHash, nulls, 1), E_INVALIDARG);
    EXPECT_EQ(map.Build(kFindByOfflineGcid, plain, 3), E_FAIL);
}

}  // namespace
}  // namespace ZkTorvane
