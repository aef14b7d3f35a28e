// CTaskFileRemover: removes what one task left on disk when it is deleted with its
// files or downloaded again. It is filled on the interface thread (the redownload's
// on the serial worker), from the task's rows or from values the task captured,
// and then deletes on the thread of the operation that owns it (a deletion job
// thread, the serial worker or the interface thread), reading nothing but its own
// fields. A deferred remover only collects the targets, for a CFileDeleteJob. The
// owner creates, drives and deletes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sync/ThreadChecker.h"
#include "storage/sql/SqlResultSet.h"
#include "storage/sql/StatementTable.h"
#include "task/remove/RemovalPath.h"

namespace ZkTorvane {

constexpr uint32_t kRemoverSucceededStatus = 8;

class CTaskFileRemover {
public:
    // status: the task's status when the remover was made (low 7 bits kept);
    // deferred > 0 collects paths in place of deleting. Interface thread.
    CTaskFileRemover(uint32_t status, int deferred);
    virtual ~CTaskFileRemover() = default;
    CTaskFileRemover(const CTaskFileRemover&) = delete;
    CTaskFileRemover& operator=(const CTaskFileRemover&) = delete;

    // Reads one row of the family's file-row statements from column on (column 0,
    // the task id, is the caller's); rows of other statements are ignored. Answers
    // 1. Filling thread: the interface thread, or the thread that called
    // MoveFillToCallingThread (the redownload's serial worker).
    virtual int FillFromRow(StatementId statementId, const CSqlRow& row, int column) = 0;
    // Deletes by mode (0 nothing, 1 and 3 delete, others only report); a deferred
    // remover returns at once for modes 3 and 4. Every path is checked to lie in its
    // folder first, with no link from the save folder down; a refused path sets the
    // result to 0, touches nothing and the rest goes on. Owner's thread.
    virtual void DeleteFiles(int mode) = 0;

    // Hands the fill to the calling thread: the redownload makes the remover on the
    // interface thread and fills it from rows on the serial worker. Call once, on
    // the thread that fills, before the first fill there.
    void MoveFillToCallingThread() { m_fillThread.DetachFromThread(); }

    // 1 until a step failed. Owner's thread, after DeleteFiles.
    uint32_t GetResult() const { return m_result; }
    // True once a path was refused: outside its folder, through a link, or not a
    // usable name. Owner's thread, after DeleteFiles.
    bool WasRefused() const { return m_refused; }
    // What a deferred remover collected, for a CFileDeleteJob.
    const std::vector<RemovalTarget>& GetCollectedTargets() const { return m_collected; }

protected:
    bool IsDeferred() const { return m_deferred > 0; }
    // A deferred remover collects a file only when the mode deletes it: in the
    // other modes there is nothing to postpone, and it only reports.
    bool Postpones(int mode) const;
    bool IsSucceeded() const { return m_status == kRemoverSucceededStatus; }
    // The common start of DeleteFiles: false when a deferred remover has nothing to
    // do in this mode.
    bool ShouldRun(int mode) const;
    // SavePath and Name from column on (a NULL keeps the field); moves column past
    // them. Filling thread.
    void ReadSavePathAndName(const CSqlRow& row, int* pColumn);
    void SetSavePathAndName(const std::u16string& savePath, const std::u16string& name);
    // The save path joined with the name, checked to lie inside the save path;
    // nullopt when refused.
    std::optional<RemovalTarget> DataFileTarget() const;
    // Collected when Postpones(mode) (answering 1), else DeleteNow's answer.
    // result is left to the caller.
    int DeleteTarget(const RemovalTarget& target, int mode);
    // Deletes target at once, deferred or not: DeleteFileBelow's answer (1 gone, 0
    // stays); a delete refused on the way marks the remover refused and answers 0.
    int DeleteNow(const RemovalTarget& target, int mode);
    void Collect(const RemovalTarget& target) { m_collected.push_back(target); }
    void SetResult(bool ok) { m_result = ok ? 1 : 0; }
    void AndResult(bool ok) { m_result = (m_result != 0 && ok) ? 1 : 0; }
    // A path refused: result 0, and the refusal is kept for the caller.
    void Refuse() {
        m_result = 0;
        m_refused = true;
    }
    // No usable data file path: refused when the task names one, else only a
    // failed step (a task without rows or name has nothing to delete).
    void RefuseDataFile() {
        if (m_savePath.empty() || m_name.empty())
            SetResult(false);
        else
            Refuse();
    }

    std::u16string m_savePath;
    std::u16string m_name;
    os::ThreadChecker m_fillThread;  // the filling thread

private:
    const uint32_t m_status;
    const int m_deferred;
    uint32_t m_result = 1;
    bool m_refused = false;
    std::vector<RemovalTarget> m_collected;
};

// True when the engine refused to make the task's files because others held
// their place, and the task never made its own (its failure code and FileCreated
// value): what lies in its place is another download's or the user's.
bool PlaceTakenByOthers(uint32_t failureCode, bool fileCreated);
// PlaceTakenByOthers of the FailureErrorCode and FileCreated columns at
// *pColumn, which it steps past them; a NULL value keeps the task's files
// going as before. *pFileCreated (when given) takes FileCreated, false when NULL.
bool ReadPlaceTakenByOthers(const CSqlRow& row, int* pColumn, bool* pFileCreated = nullptr);

// Reads a text column into *pOut unless it is NULL or not text.
void ReadTextColumn(const CSqlRow& row, int column, std::u16string* pOut);
// Reads an integer column into *pOut unless it is NULL.
void ReadUInt64Column(const CSqlRow& row, int column, uint64_t* pOut);
// Reads a blob column into *pOut unless it is NULL.
void ReadBlobColumn(const CSqlRow& row, int column, std::vector<uint8_t>* pOut);

}  // namespace ZkTorvane
