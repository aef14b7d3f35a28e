#include "task/load/FileOperatorColumns.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/DownloadInterface.h"
#include "storage/sql/SqlResultSet.h"

namespace ZkTorvane {
namespace {

// An owner without engine task or executor that counts the events it is asked
// to fire.
class CQuietOwner final : public ITaskFileOperatorOwner {
public:
    void AddRefOwner() override {}
    void ReleaseOwner() override {}
    uint32_t GetLogicFileIndex() override { return 0; }
    int32_t GetFileIndex() override { return 0; }
    uint64_t GetTaskId() override { return 1; }
    int32_t GetEngineTaskId() override { return NoEngineTask; }
    std::u16string GetFileName() override { return u"a.mkv"; }
    CCommandProcessor* GetCommandExecutor() override { return nullptr; }
    bool IsPersistent() override { return true; }
    bool IsFileSelected() override { return true; }
    bool IsFileActive() override { return true; }
    uint32_t GetTaskType() override { return 1; }
    uint32_t GetTaskStatus() override { return 7; }
    HRESULT CountVipResourceUse(bool) override { return S_FALSE; }
    HRESULT GetTaskExtra(ITaskExtra**) override { return E_FAIL; }
    bool SkipsBlockRefresh() override { return false; }
    void SetGcid(const uint8_t*) override {}
    bool HasTaskMgr() override { return true; }
    void FireHeadFirstStatusChanged(ITaskFileOperator4*) override { ++events; }
    void FireRemoteTaskStatusChanged(CTaskFileOperator*) override { ++events; }
    int events = 0;
};

// Little-endian version 1 with entries {type 3: 700, type 9: 20}.
std::vector<uint8_t> CountsBlob() {
    std::vector<uint8_t> blob = {1, 0, 0, 0};
    for (auto [type, bytes] : {std::pair<uint32_t, uint64_t>{3, 700}, {9, 20}}) {
        for (int i = 0; i < 4; ++i) blob.push_back(uint8_t(type >> (8 * i)));
        for (int i = 0; i < 8; ++i) blob.push_back(uint8_t(bytes >> (8 * i)));
    }
    return blob;
}

TEST(FileOperatorColumnsTest, LoadedValuesRestoreTheOperatorQuietly) {
    const std::vector<uint8_t> counts = CountsBlob();
    CSqlResultSet rows;
    rows.SetColumnCount(4);
    // A row with values, then one with NULLs and a time column holding text.
    rows.AddBlob(counts.data(), counts.size());
    rows.AddInt64(30);
    rows.AddInt64(2);
    rows.AddInt64(99);  // the next family column
    rows.AddNull();
    rows.AddText(u"x", 1);
    rows.AddNull();
    rows.AddInt64(99);

    CQuietOwner owner;
    CTaskFileOperator* op = nullptr;
    ASSERT_EQ(CTaskFileOperator::Create(&owner, &op), S_OK);
    uint64_t size = 0;
    uint32_t status = 0;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CSqlRow row = rows.GetRow(i);
        CTaskRowReader reader(row, 0);
        ReadOptionalChannelDataSize(reader, op);
        ReadVideoHeadFirst(reader, op);
        int64_t next = 0;
        ASSERT_TRUE(reader.ReadInt64(&next));
        EXPECT_EQ(next, 99) << "the reader is past the operator's columns";
        // A NULL blob keeps the counts loaded before.
        ASSERT_EQ(op->GetResourceDownloadSize(3, &size), S_OK);
        EXPECT_EQ(size, 700u);
        EXPECT_EQ(op->GetResourceDownloadSize(4, &size), E_FAIL);
        ASSERT_EQ(op->GetHeadFirstStatus(&status), S_OK);
        EXPECT_EQ(status, i == 0 ? 2u : 0u);
    }
    // The second row's NULL time undid the first row's 30: nothing to apply.
    EXPECT_EQ(op->SetVideoHeadFirstTime(-1), 0);
    EXPECT_EQ(owner.events, 0);
    EXPECT_EQ(op->GetFlags() & CTaskFileOperator::kByteCountsSaved,
              CTaskFileOperator::kByteCountsSaved)
        << "loaded counts are the stored ones";

    // Without an operator the reader still moves on.
    const CSqlRow row = rows.GetRow(0);
    CTaskRowReader reader(row, 0);
    ReadOptionalChannelDataSize(reader, nullptr);
    ReadVideoHeadFirst(reader, nullptr);
    EXPECT_EQ(reader.GetColumn(), 3);
    op->Release();
}

}  // namespace
}  // namespace ZkTorvane
