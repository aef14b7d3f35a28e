/*
 * Removes what one P2SP download left on disk and tells the engine and the hub about it. One of
 * two fill methods first stores the task's fields, from a database row or from a loaded task, and
 * DeleteFiles then works from those alone. Status and mode pick the path: a succeeded task loses
 * its data file, while an unfinished one is reported and has the engine delete its temporary file.
 * Postponed deletes end up as collected targets.
 */
#include "family/p2sp/P2spTaskFileRemover.h"

#include "foundation/FileDeletion.h"
#include "foundation/FileUtil.h"
#include "task/remove/RemovalEngine.h"

namespace ZkTorvane {

CP2spTaskFileRemover::CP2spTaskFileRemover(uint32_t status, int deferred, VodUrlTest isVodUrl)
    : CTaskFileRemover(status, deferred), m_isVodUrlTest(isVodUrl) {}

// Returns 1 for a foreign statement too, leaving the fields as they were. The reads must follow
// the column order of both accepted statements, since each one moves column on.
int CP2spTaskFileRemover::FillFromRow(StatementId statementId, const CSqlRow& row, int column) {
    ZK_ASSERT_THREAD(m_fillThread);
    if (statementId != StatementId::kSelectP2spFileRow &&
        statementId != StatementId::kSelectP2spFileRowList)
        return 1;
    ReadSavePathAndName(row, &column);
    ReadTextColumn(row, column++, &m_fields.url);
    ReadTextColumn(row, column++, &m_fields.referenceUrl);
    ReadUInt64Column(row, column++, &m_fields.totalValidReceived);
    ReadBlobColumn(row, column++, &m_fields.cid);
    ReadUInt64Column(row, column++, &m_fields.resourceSize);
    ReadUInt64Column(row, column++, &m_fields.downloadingPeriod);
    m_fields.placeTakenByOthers = ReadPlaceTakenByOthers(row, &column, &m_fields.fileCreated);
    m_fields.isVodUrl = m_isVodUrlTest && m_isVodUrlTest(m_fields.url.c_str()) != 0;
    return 1;
}

void CP2spTaskFileRemover::FillFromTask(const P2spRemovalFields& fields) {
    ZK_ASSERT_THREAD(m_fillThread);
    m_fields = fields;
    SetSavePathAndName(fields.savePath, fields.name);
}

bool CP2spTaskFileRemover::HoldsFinishedFile(const std::u16string& path) const {
    constexpr uint64_t kNoFile = ~uint64_t{0};
    // A size of 0 means unknown here, so an empty file can't pass as finished.
    if (!m_fields.fileCreated || m_fields.resourceSize == 0) return false;
    if (zk::win32::GetFileSize64((path + u".vd").c_str()) != kNoFile) return false;
    return zk::win32::GetFileSize64(path.c_str()) == m_fields.resourceSize;
}

void CP2spTaskFileRemover::DeleteFiles(int mode) {
    if (!ShouldRun(mode)) return;
    if (!IsSucceeded()) {
        const uint64_t size = m_fields.resourceSize;
        // Whole percent, rounded down: 50 of 200 bytes gives 25. An unknown size reports 0 and
        // avoids dividing by zero.
        const uint32_t percent =
            size == 0 ? 0 : static_cast<uint32_t>(m_fields.totalValidReceived * 100 / size);
        NotifyDeleteUncompletedTask(m_fields.url, m_fields.referenceUrl, percent, m_fields.cid,
                                    size, m_fields.downloadingPeriod);
    }
    if (mode == zk::win32::kDeleteNothing) return;
    // The files in the task's place belong to another download or the user.
    if (!IsSucceeded() && m_fields.placeTakenByOthers) return;
    const auto target = DataFileTarget();
    if (!target) {
        RefuseDataFile();
        return;
    }
    const std::u16string path = target->Path();
    if (IsSucceeded()) {
        NotifyHubDeleted(path);
        const int deleted = DeleteTarget(*target, mode);
        if (!Postpones(mode)) AndResult(deleted != 0);
        return;
    }
    // Looked at before the engine deletes the temporary file, whose absence it reads.
    const bool finished = !m_fields.isVodUrl && HoldsFinishedFile(path);
    // Replaces the result, so it has to come before the AndResult calls, which can only lower it.
    SetResult(EngineDeleteTempFile(path) == 0);
    // A video-on-demand download plays from the file itself, which goes at once.
    if (m_fields.isVodUrl) AndResult(DeleteNow(*target, mode) != 0);
    if (finished) {
        const int deleted = DeleteTarget(*target, mode);
        if (!Postpones(mode)) AndResult(deleted != 0);
    }
    // The ".vd" path is collected last, and only if the engine's delete and any immediate delete
    // succeeded.
    if (Postpones(mode) && GetResult() == 1)
        Collect(RemovalTarget{target->root, target->relative + u".vd"});
}

}  // namespace ZkTorvane
