/*
 * Removes what an eD2k task left on disk, letting the engine delete its temporary files and
 * deleting a finished file itself. One of the two fill methods must run first, from a database row
 * or from a loaded task; DeleteFiles then works on the stored values alone. The task's status
 * picks the path: an unfinished task relies on the engine call, a succeeded one also loses its
 * data file, and a postponed delete only collects the target.
 */
#include "family/emule/EmuleTaskFileRemover.h"

#include "foundation/FileDeletion.h"
#include "platform/Clock.h"
#include "task/remove/RemovalEngine.h"

namespace ZkTorvane {

namespace {

constexpr size_t kFileHashBytes = 16;

}  // namespace

CEmuleTaskFileRemover::CEmuleTaskFileRemover(uint32_t status, int deferred)
    : CTaskFileRemover(status, deferred) {}

int CEmuleTaskFileRemover::FillFromRow(StatementId statementId, const CSqlRow& row, int column) {
    ZK_ASSERT_THREAD(m_fillThread);
    // Rows of other statements are passed over with the same answer, leaving the fields untouched.
    if (statementId != StatementId::kSelectEmuleFileRow &&
        statementId != StatementId::kSelectEmuleFileRowList)
        return 1;
    // The reads must follow the statement's column order: save path, name, link, configuration
    // folder, hash, then the columns that tell whose files hold the place. Each read moves column
    // on.
    ReadSavePathAndName(row, &column);
    ReadTextColumn(row, column++, &m_link);
    ReadTextColumn(row, column++, &m_configFolder);
    std::vector<uint8_t> hash;
    ReadBlobColumn(row, column++, &hash);
    SetConfigFileName(hash);
    m_placeTakenByOthers = ReadPlaceTakenByOthers(row, &column);
    return 1;
}

void CEmuleTaskFileRemover::FillFromTask(const EmuleRemovalFields& fields) {
    ZK_ASSERT_THREAD(m_fillThread);
    SetSavePathAndName(fields.savePath, fields.name);
    m_link = fields.ed2kLink;
    m_configFolder = fields.configFolder;
    // A path of one character counts as unset, so "c" gives way to the helper's path, and to the
    // save path if that is too short as well.
    if (m_configFolder.size() < 2) m_configFolder = fields.helperConfigFolder;
    if (m_configFolder.size() < 2) m_configFolder = fields.savePath;
    SetConfigFileName(fields.fileHash);
    m_placeTakenByOthers = fields.placeTakenByOthers;
}

void CEmuleTaskFileRemover::SetConfigFileName(const std::vector<uint8_t>& hash) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    m_configFileName.clear();
    // The name was cleared above, so a missing or odd-sized hash leaves it empty, even on a second
    // fill.
    if (hash.size() != kFileHashBytes) return;
    for (uint8_t byte : hash) {
        // High half first: 0xAB becomes "AB".
        m_configFileName += kDigits[byte >> 4];
        m_configFileName += kDigits[byte & 0xF];
    }
    m_configFileName += u".cfg";
}

// The first attempt comes before the loop, so a file that stays is tried 50 times in all with 49
// sleeps between.
int CEmuleTaskFileRemover::DeleteCompletedFile(const RemovalTarget& target, int mode) {
    int gone = DeleteTarget(target, mode);
    // The engine may still hold the finished file for a moment; a mode that does
    // not delete would never see it go, so only deleting modes wait.
    for (int attempt = 1;
         !gone && !WasRefused() && zk::win32::DeletesInMode(mode) && attempt < kDeleteAttempts;
         ++attempt) {
        os::Sleep(1);
        gone = DeleteTarget(target, mode);
    }
    return gone;
}

void CEmuleTaskFileRemover::DeleteFiles(int mode) {
    if (!ShouldRun(mode)) return;
    if (mode == zk::win32::kDeleteNothing) {
        SetResult(EngineDeleteEmuleTempFiles(m_link, m_savePath, m_configFolder, u" ") == 0);
        return;
    }
    // The files in the task's place belong to another download or the user.
    if (!IsSucceeded() && m_placeTakenByOthers) return;
    const auto target = DataFileTarget();
    if (!IsSucceeded()) {
        SetResult(EngineDeleteEmuleTempFiles(m_link, m_savePath, m_configFolder, m_name) == 0);
        // Only a successful engine delete leads to collecting the ".emule.vd" file for later.
        if (GetResult() == 1 && Postpones(mode)) {
            if (!target)
                RefuseDataFile();
            else
                Collect(RemovalTarget{target->root, target->relative + u".emule.vd"});
        }
        return;
    }
    if (!target) {
        RefuseDataFile();
        return;
    }
    NotifyHubDeleted(target->Path());
    // The outcome is kept rather than acted on at once: the data file is still deleted or
    // collected when the engine call fails, and the failure shows in the result.
    const bool engineOk =
        EngineDeleteEmuleTempFiles(m_link, m_savePath, m_configFolder, m_name) == 0;
    if (Postpones(mode)) {
        Collect(*target);
        SetResult(engineOk);
        return;
    }
    const int deleted = DeleteCompletedFile(*target, mode);
    AndResult(engineOk && deleted != 0);
}

}  // namespace ZkTorvane
