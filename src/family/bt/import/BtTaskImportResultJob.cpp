/*
 * Fetches two paths through two engine operations that are submitted together and polled together.
 * SetImporter must come before Submit; it either keeps the importer or completes the job on the
 * spot. Query reads the root path first and the torrent path second, closes the re-import, and
 * gives the importer both paths or neither. Jobs taken in by TryAbsorb wait in m_absorbed until
 * OnCompleted passes them the same result.
 */
#include "family/bt/import/BtTaskImportResultJob.h"

#include <vector>

#include "family/helper/EngineText.h"
#include "family/helper/FamilyRequestCallbacks.h"

namespace ZkTorvane {

CBtTaskImportResultJob::~CBtTaskImportResultJob() = default;

int CBtTaskImportResultJob::IsKindOf(const os::GUID& kind) {
    return kind == BtTaskImportResultJobKind || CEngineRequest::IsKindOf(kind);
}

const os::IID& CBtTaskImportResultJob::GetCallbackIid() const {
    return IBtTaskImportResultCallback::kIid;
}

// Returning 1 moves ownership of the command into m_absorbed; after 0 it is still the caller's.
int CBtTaskImportResultJob::TryAbsorb(CCommand* command) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // A completed job refuses, since OnCompleted hands out the absorbed list once and a later
    // arrival would not be completed. The kind check has to precede the static_cast below.
    if (IsCompleted() || !command || !command->IsKindOf(BtTaskImportResultJobKind)) return 0;
    auto* job = static_cast<CBtTaskImportResultJob*>(command);
    if (!os::IsSameObject(job->m_importer.Get(), m_importer.Get())) return 0;
    m_absorbed.emplace_back(job);
    return 1;
}

HRESULT CBtTaskImportResultJob::SetImporter(IBtImportResultOwner* importer) {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!importer) return E_INVALIDARG;
    if (importer->HasImportResult()) {
        // The importer is not kept on this path, so a Submit after it would answer E_FAIL.
        Complete(S_OK);
        return 1;
    }
    m_importer = os::ComPtr<IBtImportResultOwner>(importer);
    return 0;
}

HRESULT CBtTaskImportResultJob::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_importer) return E_FAIL;
    // When this submission is refused the root path is not asked for, and the job fails with
    // E_FAIL whatever the engine's code was.
    if (CallEngine<&EngineFunctionTable::submit_get_torrent_file_path_opt>(
            kPathCapacity, m_torrentPath.Put()) != 0) {
        return E_FAIL;
    }
    return MapEngineSubmitResult(
        CallEngine<&EngineFunctionTable::submit_get_bt_reimport_root_path_opt>(kPathCapacity,
                                                                               m_rootPath.Put()));
}

bool CBtTaskImportResultJob::ReadAnswer(const char16_t* torrentPath, uint32_t torrentLength,
                                        const char16_t* rootPath, uint32_t rootLength,
                                        BtImportResult* pOut) {
    // A length of 1025 equals the capacity and is accepted; 1026 is refused. On false pOut may be
    // half filled, so it must not be used.
    return TakeEngineText(torrentPath, kPathCapacity, torrentLength, &pOut->seedFileName) &&
           TakeEngineText(rootPath, kPathCapacity, rootLength, &pOut->rootPath);
}

HRESULT CBtTaskImportResultJob::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    std::vector<char16_t> root(kPathCapacity);
    std::vector<char16_t> torrent(kPathCapacity);
    uint32_t rootLength = kPathCapacity;
    uint32_t torrentLength = kPathCapacity;
    const int32_t rootAnswer =
        CallEngine<&EngineFunctionTable::query_get_bt_reimport_root_path_result_u>(
            m_rootPath.Get(), root.data(), &rootLength);
    // Nothing read in a poll is kept. If the root path is ready but the torrent path is pending,
    // the next poll asks for both again.
    if (rootAnswer == EngineResultPending) return E_PENDING;
    if (rootAnswer == NoEngineOperation) {
        m_rootPath.Forget();
        m_torrentPath.Forget();
        return E_FAIL;
    }
    int32_t torrentAnswer = -1;
    BtImportResult result;
    bool read = false;
    // A failed root path skips the torrent query and goes straight to the close, with read still
    // false.
    if (rootAnswer == 0) {
        torrentAnswer = CallEngine<&EngineFunctionTable::query_get_torrent_file_path_result_u>(
            m_torrentPath.Get(), torrent.data(), &torrentLength);
        if (torrentAnswer == EngineResultPending) return E_PENDING;
        if (torrentAnswer == NoEngineOperation) {
            m_rootPath.Forget();
            m_torrentPath.Forget();
            return E_FAIL;
        }
        read = torrentAnswer == 0 &&
               ReadAnswer(torrent.data(), torrentLength, root.data(), rootLength, &result);
    }
    // Both texts have been copied into result by now, and a failed answer closes the re-import
    // too.
    CallEngine<&EngineFunctionTable::close_bt_reimport_task>();
    if (!read) return E_FAIL;
    // The importer gets the result before the job completes, so a callback that hears S_OK can
    // already fetch it.
    m_importer->SetImportResult(result);
    return S_OK;
}

void CBtTaskImportResultJob::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // A callback may end the executor, and the request with it: the absorbed jobs
    // are taken out first, so that each is completed and deleted exactly once.
    std::vector<std::unique_ptr<CBtTaskImportResultJob>> absorbed = std::move(m_absorbed);
    // From this call on only locals are used, because the job itself may be gone when it returns.
    CEngineRequest::OnCompleted(result);
    for (auto& job : absorbed) job->Complete(result);
}

}  // namespace ZkTorvane
