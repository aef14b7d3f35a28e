/*
 * Fetches the two texts a finished re-import leaves in the engine, the link and the data file's
 * name. Submit opens one query for each, Query polls the name and then the link, and ReadAnswer
 * checks both texts and builds the data file's path. The importer is given a result only if both
 * texts pass. Once no answer is pending, the engine's import result is erased whether or not the
 * texts could be used.
 */
#include "family/emule/EmuleTaskImportResultRequest.h"

#include <vector>

#include "family/helper/EngineText.h"
#include "family/helper/FamilyRequestCallbacks.h"
#include "foundation/PathUtil.h"

namespace ZkTorvane {

int CEmuleTaskImportResultRequest::IsKindOf(const os::GUID& kind) {
    return kind == EmuleTaskImportResultRequestKind || CEngineRequest::IsKindOf(kind);
}

const os::IID& CEmuleTaskImportResultRequest::GetCallbackIid() const {
    return IEmuleTaskImportResultCallback::kIid;
}

HRESULT CEmuleTaskImportResultRequest::SetImporter(IEmuleImportResultOwner* importer,
                                                   std::u16string temporaryFile) {
    ZK_ASSERT_THREAD(m_threadChecker);
    m_importer = os::ComPtr<IEmuleImportResultOwner>(importer);
    m_temporaryFile = std::move(temporaryFile);
    return 0;
}

HRESULT CEmuleTaskImportResultRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_importer) return E_FAIL;
    const auto length = static_cast<uint32_t>(m_temporaryFile.size());
    if (CallEngine<&EngineFunctionTable::submit_get_reimport_ed2k_link_opt_u>(
            m_temporaryFile.c_str(), length, kLinkCapacity, m_link.Put()) != 0) {
        return E_FAIL;
    }
    // This query returns two texts and so takes two capacities, which match the two name buffers
    // in Query.
    return MapEngineSubmitResult(
        CallEngine<&EngineFunctionTable::submit_get_reimport_file_name_opt_u>(
            m_temporaryFile.c_str(), length, kNameCapacity, kNameCapacity, m_fileName.Put()));
}

bool CEmuleTaskImportResultRequest::ReadAnswer(const std::u16string& temporaryFile,
                                               const char16_t* link, uint32_t linkLength,
                                               const char16_t* name, uint32_t nameLength,
                                               EmuleImportResult* pOut) {
    std::u16string fileName;
    // Lengths are checked against the capacities: a name of 1024 characters passes, a reported
    // 1025 fails. The link is written before the name is checked, so after false pOut may be half
    // filled and must not be used.
    if (!TakeEngineText(link, kLinkCapacity, linkLength, &pOut->link) ||
        !TakeEngineText(name, kNameCapacity, nameLength, &fileName) ||
        !zk::win32::IsSinglePathComponent(fileName)) {
        return false;
    }
    // The folder keeps its trailing separator, so the name can be appended as it is:
    // "/d/part/7.part" and "Show (1).avi" give "/d/part/Show (1).avi".
    zk::win32::GetFileFolder(&pOut->dataFile, temporaryFile.c_str());
    pOut->dataFile += fileName;
    return true;
}

void CEmuleTaskImportResultRequest::EraseEngineResult() {
    if (CallEngine<&EngineFunctionTable::erase_emule_tempfile_reimport_result_u>(
            m_temporaryFile.c_str(), static_cast<uint32_t>(m_temporaryFile.size())) ==
        NoEngineOperation) {
        m_link.Forget();
        m_fileName.Forget();
    }
}

HRESULT CEmuleTaskImportResultRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    std::vector<char16_t> name(kNameCapacity);
    std::vector<char16_t> second(kNameCapacity);
    std::vector<char16_t> link(kLinkCapacity);
    // Each length goes in as its buffer's capacity and is read back as the text's length, so it
    // has to be set afresh for each poll.
    uint32_t nameLength = kNameCapacity;
    uint32_t secondLength = kNameCapacity;
    uint32_t linkLength = kLinkCapacity;
    int32_t answer = CallEngine<&EngineFunctionTable::query_get_reimport_file_name_result_u>(
        m_fileName.Get(), name.data(), &nameLength, second.data(), &secondLength);
    if (answer == 0) {
        // The link is polled only once the name has answered, so one answer serves for both. If
        // the link is still pending, the next poll starts again with the name, since the buffers
        // last for one call.
        answer = CallEngine<&EngineFunctionTable::query_get_reimport_ed2k_link_result_u>(
            m_link.Get(), link.data(), &linkLength);
    }
    if (answer == EngineResultPending) return E_PENDING;
    EmuleImportResult result;
    // The second text is the data file's name.
    const bool read = answer == 0 && ReadAnswer(m_temporaryFile, link.data(), linkLength,
                                                second.data(), secondLength, &result);
    if (answer == NoEngineOperation) {
        m_link.Forget();
        m_fileName.Forget();
    }
    // The texts have been copied by now, and a pending answer has already returned above, so the
    // erase cannot take away a result that is still awaited.
    EraseEngineResult();
    // A failure leaves the result the importer already holds unchanged.
    if (!read) return E_FAIL;
    m_importer->SetImportResult(result);
    return S_OK;
}

}  // namespace ZkTorvane
