// What the redownload command needs of a family's file remover: fill it from the
// loaded task or from the task's stored rows, then delete the task's data files.
// The removers are the families' (family/ReDownloadFileRemovers.h); the kernel
// hands the command their factory (TaskCommandServices), which outlives it. The
// interface thread fills from memory before submission; the serial worker fills
// from rows and deletes while the command runs.
#pragma once

#include <memory>

#include "platform/base/Result.h"
#include "storage/sql/SqlResultSet.h"
#include "storage/sql/StatementTable.h"

namespace ZkTorvane {

class CTaskBasic;

class IReDownloadFileRemover {
public:
    virtual ~IReDownloadFileRemover() = default;
    // Non-zero when the loaded task object supplied its file data. Interface thread.
    virtual int FillFromTask() = 0;
    // One row of the file-row statement statementId (kSelectP2spFileRow to
    // kSelectBtFileRowsList; column 0 is the task id). Serial DB worker.
    virtual void FillFromRow(StatementId statementId, const CSqlRow& row) = 0;
    // Deletes the task's data files, each kept inside the task's folder. S_OK when
    // none stays, also when one was already gone or the task had none;
    // E_ACCESSDENIED when a path was refused (outside the folder or through a
    // link), which touched nothing there; E_FAIL when a file stayed or the remover
    // could not learn what to delete (no data file name, no engine file list, a
    // failed engine delete). Serial DB worker.
    [[nodiscard]] virtual HRESULT DeleteFiles() = 0;
};

class IReDownloadFileRemoverFactory {
public:
    // A new remover of basic's family (P2SP, BitTorrent with deletion mode 0,
    // eD2k), owned by the caller; null for another type (the redownload then
    // fails with E_FAIL). Interface thread.
    virtual std::unique_ptr<IReDownloadFileRemover> CreateRemover(CTaskBasic* basic) = 0;

protected:
    ~IReDownloadFileRemoverFactory() = default;
};

}  // namespace ZkTorvane
