/*
 * Makes a remover for one task and drives it through two phases: stored rows go in, then the
 * task's files are deleted. The basic's type picks the family remover and its status is passed
 * along, so both are read at creation. A wrapper then owns the family remover, forwards each row
 * to it and turns its outcome into an HRESULT.
 */
#include "family/ReDownloadFileRemovers.h"

#include <utility>

#include "family/bt/BtTaskFileRemover.h"
#include "family/emule/EmuleTaskFileRemover.h"
#include "foundation/FileDeletion.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

namespace {

// A family remover as the redownload command drives it.
class CReDownloadRemover final : public IReDownloadFileRemover {
public:
    explicit CReDownloadRemover(std::unique_ptr<CTaskFileRemover> remover)
        : m_remover(std::move(remover)) {}

    // The task layer cannot read a family's task object; the rows serve instead.
    int FillFromTask() override { return 0; }
    void FillFromRow(StatementId statementId, const CSqlRow& row) override {
        // The family remover is built on another thread than the one that fills it, so its fill
        // moves to the calling thread once, before the first row reaches it.
        if (!m_filledOnWorker) {
            m_remover->MoveFillToCallingThread();
            m_filledOnWorker = true;
        }
        (void)m_remover->FillFromRow(statementId, row, 1);
    }
    HRESULT DeleteFiles() override {
        m_remover->DeleteFiles(zk::win32::kDeleteFile);
        // Refusal is tested before the result, so a refused delete answers E_ACCESSDENIED whatever
        // GetResult holds.
        if (m_remover->WasRefused()) return E_ACCESSDENIED;
        return m_remover->GetResult() != 0 ? S_OK : E_FAIL;
    }

private:
    std::unique_ptr<CTaskFileRemover> m_remover;
    bool m_filledOnWorker = false;
};

}  // namespace

CReDownloadFileRemovers::CReDownloadFileRemovers(std::u16string btConfigFolder,
                                                 CP2spTaskFileRemover::VodUrlTest isVodUrl)
    : m_btConfigFolder(std::move(btConfigFolder)), m_isVodUrl(isVodUrl) {}

std::unique_ptr<IReDownloadFileRemover> CReDownloadFileRemovers::CreateRemover(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    if (!basic) return nullptr;
    const uint32_t status = basic->GetStatusValue();
    std::unique_ptr<CTaskFileRemover> remover;
    switch (basic->GetTypeValue()) {
        case kTaskTypeP2sp:
            remover = std::make_unique<CP2spTaskFileRemover>(status, 0, m_isVodUrl);
            break;
        case kTaskTypeBt: {
            auto bt = std::make_unique<CBtTaskFileRemover>(status, 0);
            // The torrent stays: the task downloads from it again.
            bt->SetSeedDeleteMode(zk::win32::kDeleteNothing);
            bt->SetConfigurationFolder(m_btConfigFolder);
            remover = std::move(bt);
            break;
        }
        case kTaskTypeEmule:
            remover = std::make_unique<CEmuleTaskFileRemover>(status, 0);
            break;
        // A type without a family remover gets null, as a null basic does.
        default:
            return nullptr;
    }
    return std::make_unique<CReDownloadRemover>(std::move(remover));
}

}  // namespace ZkTorvane
