/*
 * Holds the parts of a file remover that do not depend on the kind of task: reading column values,
 * building a checked target from save path and name, and deleting or collecting it. A target
 * passes through DeleteTarget, which either stores it for later or hands it to DeleteNow, where a
 * refusal by the file layer becomes a failed result. The column readers leave their output
 * untouched when the row gives no value, so callers choose the default by presetting the variable.
 */
#include "task/remove/TaskFileRemover.h"

#include "foundation/FileDeletion.h"
#include "task/model/TaskExtraCore.h"

namespace ZkTorvane {

// Higher bits are dropped so that the comparison in IsSucceeded works: 0x88 & 0x7F is 8, which
// equals kRemoverSucceededStatus.
CTaskFileRemover::CTaskFileRemover(uint32_t status, int deferred)
    : m_status(status & 0x7F), m_deferred(deferred) {}

bool CTaskFileRemover::ShouldRun(int mode) const {
    return !(IsDeferred() && (mode == 3 || mode == 4));
}

void CTaskFileRemover::ReadSavePathAndName(const CSqlRow& row, int* pColumn) {
    ZK_ASSERT_THREAD(m_fillThread);
    ReadTextColumn(row, (*pColumn)++, &m_savePath);
    ReadTextColumn(row, (*pColumn)++, &m_name);
}

void CTaskFileRemover::SetSavePathAndName(const std::u16string& savePath,
                                          const std::u16string& name) {
    ZK_ASSERT_THREAD(m_fillThread);
    m_savePath = savePath;
    m_name = name;
}

// The name is checked before joining, so an empty or climbing name never becomes part of a path.
// The save path serves as both root and folder.
std::optional<RemovalTarget> CTaskFileRemover::DataFileTarget() const {
    if (!IsSafeRelativeName(m_name)) return std::nullopt;
    return TargetInsideFolder(m_savePath, m_savePath, JoinRemovalPath(m_savePath, m_name));
}

bool CTaskFileRemover::Postpones(int mode) const {
    return IsDeferred() && zk::win32::DeletesInMode(mode);
}

int CTaskFileRemover::DeleteTarget(const RemovalTarget& target, int mode) {
    if (Postpones(mode)) {
        Collect(target);
        return 1;
    }
    return DeleteNow(target, mode);
}

int CTaskFileRemover::DeleteNow(const RemovalTarget& target, int mode) {
    // kDeleteRefused is turned into 0 here, so callers see a plain failure and learn of the
    // refusal through WasRefused.
    const int answer = zk::win32::DeleteFileBelow(target.root, target.relative, mode);
    if (answer != zk::win32::kDeleteRefused) return answer;
    Refuse();
    return 0;
}

bool PlaceTakenByOthers(uint32_t failureCode, bool fileCreated) {
    return failureCode == kFailurePathTaken && !fileCreated;
}

bool ReadPlaceTakenByOthers(const CSqlRow& row, int* pColumn, bool* pFileCreated) {
    uint64_t failureCode = 0;
    // Preset to 1 so that a NULL FileCreated counts as created: with kFailurePathTaken and NULL
    // the answer is false.
    uint64_t fileCreated = 1;
    ReadUInt64Column(row, (*pColumn)++, &failureCode);
    // Reads the same column as the next step without moving past it, because here NULL has to mean
    // false, the opposite of the preset above.
    if (pFileCreated) {
        int64_t created = 0;
        *pFileCreated = row.GetInt64(*pColumn, &created) && created != 0;
    }
    ReadUInt64Column(row, (*pColumn)++, &fileCreated);
    return PlaceTakenByOthers(static_cast<uint32_t>(failureCode), fileCreated != 0);
}

void ReadTextColumn(const CSqlRow& row, int column, std::u16string* pOut) {
    std::u16string_view text;
    if (row.GetText(column, &text)) pOut->assign(text);
}

void ReadUInt64Column(const CSqlRow& row, int column, uint64_t* pOut) {
    int64_t value = 0;
    // A negative value wraps, so -1 is stored as the largest uint64_t.
    if (row.GetInt64(column, &value)) *pOut = static_cast<uint64_t>(value);
}

void ReadBlobColumn(const CSqlRow& row, int column, std::vector<uint8_t>* pOut) {
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    if (row.GetBlob(column, &bytes, &count)) pOut->assign(bytes, bytes + count);
}

}  // namespace ZkTorvane
