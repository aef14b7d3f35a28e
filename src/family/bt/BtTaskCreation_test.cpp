/*
 * Checks task creation from end to end: a task is built from a torrent, committed, and then judged
 * by the rows in the database as well as by its objects. The cases cover an import over existing
 * data, a torrent of 100000 equally named files, and a description set twice. Each takes the task
 * id after Commit and uses it to pick out its own rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/bt/BtStorageTestSupport.h"
#include "family/bt/import/BtTaskImporter.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

class BtTaskCreationTest : public BtStorageTest {
protected:
    std::string Row(const std::string& sql) {
        // Updates reach the database as commands submitted to an executor, so Settle comes before
        // the query.
        Settle();
        return testing::QueryRows(m_database.db(), sql);
    }
    std::string Id(CBtTask* task) { return std::to_string(task->GetTaskBasic()->GetTaskId()); }
};

// The importer's result names the torrent and the folder of the data already
// there; the stored task downloads into that folder under no name of its own.
TEST_F(BtTaskCreationTest, AnImportersResultBecomesAStoredTaskOverTheExistingData) {
    const std::u16string root = m_dir.File(u"old");
    ASSERT_TRUE(os::CreateDirectory(root));
    os::ComPtr<CBtTaskImporterResult> result = os::ComObject<CBtTaskImporterResult>::Create();
    result->Assign({m_seed, root});
    os::ComPtr<CBtSeedFileInfo> info = ParseTorrent(m_seed);
    ASSERT_TRUE(info);
    BtTaskCreation source;
    source.info = info.Get();
    // A name is given on purpose: the import must drop it, which the stored name length of 0 shows
    // below.
    source.name = u"ignored";
    const uint32_t selected[] = {1};
    source.selected = selected;
    os::ComPtr<ITask> made;
    ASSERT_EQ(CreateImportedBtTask({&m_manager, &m_services}, result.Get(), source, made.Put()),
              S_OK);
    os::ComPtr<CBtTask> task(os::ImplementationOf<CBtTask>(made.Get()));
    // Basic and task refer to each other, so the links are cut by hand at the end of the scope,
    // also when an assertion returns early. Declared after task, this runs while task still holds
    // its reference; the local basic keeps that object alive until its own link is cleared.
    struct Unload {
        CBtTask* task;
        ~Unload() {
            os::ComPtr<CTaskBasic> basic(task->GetTaskBasic());
            task->SetExtra(nullptr);
            basic->SetTaskObject(nullptr);
        }
    } unload{task.Get()};
    ASSERT_EQ(task->Commit(), S_OK);
    const std::string id = Id(task.Get());
    // Texts are stored with their terminating zero.
    EXPECT_EQ(Row("SELECT substr(SavePath, 1, length(SavePath)), length(Name), FileCreated "
                  "FROM TaskBase WHERE TaskId=" +
                  id),
              os::ToUtf8(root) + "/|0|1");
    // Only position 1 was selected, hence exactly one row with Download=1.
    EXPECT_EQ(Row("SELECT COUNT(*) FROM BtFile WHERE Download=1 AND BtTaskId=" + id), "1");
    EXPECT_EQ(task->GetBtExtra()->GetSeedFileCopyState(), CBtTaskExtra::kSeedCopied);

    // A result without either text makes no task.
    for (const BtImportResult& bad : {BtImportResult{u"", root}, BtImportResult{m_seed, u""}}) {
        // Each pair lacks one text, so both refusals are reached: the seed file is checked by the
        // import itself, the folder by BuildBtTask. The out pointer must stay null.
        result->Assign(bad);
        os::ComPtr<ITask> refused;
        EXPECT_EQ(
            CreateImportedBtTask({&m_manager, &m_services}, result.Get(), source, refused.Put()),
            E_INVALIDARG);
        EXPECT_FALSE(refused);
    }
    os::ComPtr<ITask> none;
    EXPECT_EQ(CreateImportedBtTask({&m_manager, &m_services}, nullptr, source, none.Put()),
              E_INVALIDARG);
}

// A torrent far larger than a small cap, its files all of one name, becomes a
// stored task with a row per file.
TEST_F(BtTaskCreationTest, AHundredThousandFileTorrentMakesATask) {
    constexpr uint32_t kFiles = 100000;
    const std::u16string seed = m_dir.File(u"Large.torrent");
    ASSERT_TRUE(os::WriteFile(
        seed, MakeTorrent("Large", std::vector<TorrentFile>(kFiles, {{"disc", "track.flac"}, 1}))));
    BtTaskHandle large;
    // Selects the first and the last position, 0 and 99999, so the sum of Download below must be 2
    // over 100000 rows.
    MakeBtTask(&large, &m_manager, &m_services, seed, m_save, u"Large", {0, kFiles - 1});
    ASSERT_TRUE(large.task);
    ASSERT_EQ(large.extra->GetFileEntryCount(), kFiles);
    // All files are called track.flac in one folder; the one at position 99999 must come out with
    // that number in its name, which keeps it distinct.
    EXPECT_EQ(large.extra->GetFileObject(kFiles - 1, false)->GetName(), u"track.99999.flac");
    ASSERT_EQ(large.task->Commit(), S_OK);
    const std::string id = Id(large.task.Get());
    EXPECT_EQ(Row("SELECT COUNT(*), SUM(Download) FROM BtFile WHERE BtTaskId=" + id),
              std::to_string(kFiles) + "|2");
    EXPECT_EQ(large.extra->GetSeedFileCopyState(), CBtTaskExtra::kSeedCopied);
}

TEST_F(BtTaskCreationTest, ADescriptionIsStoredAndAnnouncedOncePerChange) {
    ASSERT_EQ(m_task.task->Commit(), S_OK);
    const std::string id = Id(m_task.task.Get());
    os::BSTR text = os::SysAllocString(u"notes");
    // The first round stores and announces the text; the second finds it unchanged, yet still
    // returns S_OK.
    for (int round = 0; round < 2; ++round) EXPECT_EQ(m_task.task->SetDescription(text), S_OK);
    os::SysFreeString(text);
    EXPECT_EQ(Row("SELECT substr(Description, 1, length(Description)) FROM TaskBase WHERE "
                  "TaskId=" +
                  id),
              "notes");
    EXPECT_EQ(m_manager.Count("DescriptionChanged"), 1) << "the same text again is no change";
    // Null is refused and does not clear the description.
    EXPECT_EQ(m_task.task->SetDescription(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace ZkTorvane
