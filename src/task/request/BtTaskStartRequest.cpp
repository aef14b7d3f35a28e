/*
 * Adds the seed file check to the common start of a task. The worker runs the added statement and
 * AfterStatement notes the path and whether the file exists; StartLoadedTask then uses these
 * fields to fail the task, mark it complete or start its engine task.
 */
#include "task/request/BtTaskStartRequest.h"

#include <memory>

#include "engine/DownloadInterface.h"
#include "foundation/FileUtil.h"
#include "task/core/TaskT.h"
#include "task/request/BtTaskStartTarget.h"
#include "task/request/TaskStartFollowUpRequest.h"

namespace ZkTorvane {

void CBtTaskStartRequest::AddStartStatements() {
    auto statement = std::make_unique<CStorageStatement>(StatementId::kSelectBtSeedFile);
    statement->SetInt64Param(0, m_basic->GetTaskId());
    AddStatement(std::move(statement));
}

int CBtTaskStartRequest::AfterStatement(size_t position) {
    CStorageStatement* statement = GetStatements()[position].get();
    if (statement->GetId() != StatementId::kSelectBtSeedFile)
        return CTaskStartRequestBase::AfterStatement(position);
    std::u16string_view seed;
    // Without a row or a path m_seedFileExists stays false, and the start later fails as for a
    // missing file.
    if (statement->GetRowCount() > 0 && statement->GetRow(0).GetText(1, &seed)) {
        m_seedFile.assign(seed);
        m_seedFileExists = zk::win32::FileExists(m_seedFile.c_str());
    }
    m_seedRead = true;
    return 0;
}

HRESULT CBtTaskStartRequest::StartLoadedTask(CTaskT* task) {
    auto* bt = dynamic_cast<IBtTaskStartTarget*>(task);
    // Stays unknown when the seed was not read or the engine call fails; the engine is asked only
    // after a read.
    uint32_t tempFile = kBtTempFileUnknown;
    uint32_t exists = 0;
    if (m_seedRead &&
        CallEngine<&EngineFunctionTable::is_bt_tempfile_exist_u>(
            m_seedFile.data(), static_cast<uint32_t>(m_seedFile.size()), &exists) == 0) {
        tempFile = exists == 0 ? kBtTempFileMissing : kBtTempFilePresent;
    }
    if (bt) bt->SetTemporaryFileState(tempFile);
    // Comes before the completeness check, so a task with all selected files complete still fails
    // when its seed file is gone. The existence test also covers a task that is not an
    // IBtTaskStartTarget.
    if (!m_seedFileExists || (bt && bt->GetSeedFileCopyState() == kBtSeedCopyFailed)) {
        m_basic->SetStatus(TS_Failed);
        // Saved (kUpdateTaskBaseFailureErrorCode) when it changed and the extra is persistent.
        task->GetExtraCore()->SetFailureErrorCode(kFailureSeedFileMissing);
        return kSeedFileNotCopied;
    }
    if (bt && bt->AreSelectedFilesComplete()) {
        m_basic->SetStatus(TS_Succeeded);
        task->SetCompletionTimeNow();
        return kTaskAlreadyComplete;
    }
    return StartWithEngineTask(task);
}

}  // namespace ZkTorvane
