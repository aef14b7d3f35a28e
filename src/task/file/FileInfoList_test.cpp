/*
 * Feeds handmade engine records to BuildFileInfoList and reads the list back through its
 * interfaces. Everything runs directly on the test's thread, with no job or host. The offset is
 * not part of any interface, so it is read from the implementation object behind the item.
 */
#include "task/file/FileInfoList.h"

#include <gtest/gtest.h>

#include <vector>

#include "task/file/FileInfo.h"

namespace ZkTorvane {
namespace {

// Copies without a bound, so the texts must fit the record's arrays. The record starts zeroed, and
// the length fields alone say where the text ends.
te_file_record Record(uint64_t size, std::u16string name, std::u16string path = u"dir") {
    te_file_record record{};
    record.size = size;
    record.name_length = uint32_t(name.size());
    std::copy(name.begin(), name.end(), record.name);
    record.path_length = uint32_t(path.size());
    std::copy(path.begin(), path.end(), record.path);
    return record;
}

// Takes the getter as a member pointer, so name and path share the same check and the same freeing
// of the string.
std::u16string Text(IFileInfo* info, HRESULT (IFileInfo::*get)(os::BSTR*)) {
    os::BSTR text = nullptr;
    EXPECT_EQ((info->*get)(&text), S_OK);
    std::u16string out = os::BstrToString(text);
    os::SysFreeString(text);
    return out;
}

TEST(FileInfoListTest, SkipsPaddingAndThumbnailFilesButCountsTheirSizes) {
    // The sizes double, so every sum tells which records went into it: "b" at 70 is 10 + 20 + 40,
    // and the last file at 310 includes all five before it. "thumbs.dbx" stays because that name
    // is compared whole, unlike the padding prefix.
    const std::vector<te_file_record> records = {
        Record(10, u"_____padding_file_0"), Record(20, u"a"),
        Record(40, u"Thumbs.db"),           Record(80, u"b", u"x/y"),
        Record(160, u"_____PADDING_FILx"),  Record(320, u"thumbs.dbx")};
    os::ComPtr<IFileInfoList> list;
    ASSERT_EQ(BuildFileInfoList(records.data(), uint32_t(records.size()), list.Put()), S_OK);
    struct Expected {
        std::u16string name, path;
        uint64_t size, offset;
        uint32_t index, primitiveIndex;
    } expected[] = {
        {u"a", u"dir", 20, 10, 0, 1},
        {u"b", u"x/y", 80, 70, 1, 3},
        {u"thumbs.dbx", u"dir", 320, 310, 2, 5},
    };
    uint32_t count = 0;
    ASSERT_EQ(list->GetCount(&count), S_OK);
    ASSERT_EQ(count, 3u);
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        os::ComPtr<IFileInfo> item;
        ASSERT_EQ(list->GetItem(i, item.Put()), S_OK);
        EXPECT_EQ(Text(item, &IFileInfo::GetName), expected[i].name);
        EXPECT_EQ(Text(item, &IFileInfo::GetPath), expected[i].path);
        uint64_t size = 0;
        EXPECT_EQ(item->GetSize(&size), S_OK);
        EXPECT_EQ(size, expected[i].size);
        CFileInfo* info = os::ImplementationOf<CFileInfo>(item.Get());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetOffset(), expected[i].offset);
        os::ComPtr<IFileInfoIndex> index;
        // The indexes sit on a second interface of the same object, which has to be asked for.
        ASSERT_EQ(item.As(&index), S_OK);
        uint32_t value = 0;
        EXPECT_EQ(index->GetIndex(&value), S_OK);
        EXPECT_EQ(value, expected[i].index);
        EXPECT_EQ(index->GetPrimitiveIndex(&value), S_OK);
        EXPECT_EQ(value, expected[i].primitiveIndex);
        EXPECT_EQ(index->GetIndex(nullptr), E_INVALIDARG);
    }
    os::ComPtr<IFileInfo> item;
    // An index equal to the count is the first one out of range.
    EXPECT_EQ(list->GetItem(count, item.Put()), E_INVALIDARG);
    EXPECT_EQ(list->GetItem(0, nullptr), E_INVALIDARG);
}

TEST(FileInfoListTest, ArgumentsMustAgree) {
    const te_file_record record = Record(1, u"a");
    os::ComPtr<IFileInfoList> list;
    EXPECT_EQ(BuildFileInfoList(nullptr, 1, list.Put()), E_INVALIDARG);
    EXPECT_EQ(BuildFileInfoList(&record, 0, list.Put()), E_INVALIDARG);
    EXPECT_EQ(BuildFileInfoList(&record, 1, nullptr), E_INVALIDARG);
    ASSERT_EQ(BuildFileInfoList(nullptr, 0, list.Put()), S_OK);
    // Starts at 1 so that the 0 expected below must have been written by GetCount.
    uint32_t count = 1;
    EXPECT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // A borrowed pointer without a reference of its own; that is enough because the call must
    // refuse it untouched.
    IFileInfoList* occupied = list.Get();
    EXPECT_EQ(BuildFileInfoList(&record, 1, &occupied), E_INVALIDARG);
}

// Lengths and sizes come from the engine's parse of a torrent.
TEST(FileInfoListTest, RecordLengthsAndSizesAreBounded) {
    std::vector<te_file_record> records(1, Record(5, u"n"));
    // Both lengths claim far more than the text given. The characters after it are zeros, and the
    // expected 1024 shows that they count as text and do not end it.
    records[0].name_length = 0xFFFFFFFF;
    records[0].path_length = 5000;
    os::ComPtr<IFileInfoList> list;
    ASSERT_EQ(BuildFileInfoList(records.data(), 1, list.Put()), S_OK);
    os::ComPtr<IFileInfo> item;
    ASSERT_EQ(list->GetItem(0, item.Put()), S_OK);
    EXPECT_EQ(Text(item, &IFileInfo::GetName).size(), 1024u);
    EXPECT_EQ(Text(item, &IFileInfo::GetPath).size(), 1024u);

    // The first two sizes add up to exactly UINT64_MAX, which still fits; the third pushes the sum
    // past 64 bits.
    records = {Record(UINT64_MAX - 1, u"a"), Record(1, u"b"), Record(1, u"c")};
    list = nullptr;
    EXPECT_EQ(BuildFileInfoList(records.data(), 2, list.Put()), S_OK);
    list = nullptr;
    EXPECT_EQ(BuildFileInfoList(records.data(), 3, list.Put()), E_FAIL);
    // All three items had been appended when the sum failed, yet the caller receives no partial
    // list.
    EXPECT_FALSE(list);
}

}  // namespace
}  // namespace ZkTorvane
