// Asks the engine for the URL and reference URL that a P2SP temporary file was
// downloaded from, for the P2SP importer's RequestResultAsync, and hands them to
// the importer. Created and run on the interface thread; the executor deletes it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "family/helper/ImportResultOwners.h"

namespace ZkTorvane {

inline constexpr os::GUID P2spTaskImportResultRequestKind =
    os::MakeGuid("5A89C82C-A692-4335-B671-005CCAD8D3DC");

class CP2spTaskImportResultRequest final : public CEngineRequest {
public:
    static constexpr uint32_t kTextCapacity = 16385;

    const os::GUID* GetTypeId() override { return &P2spTaskImportResultRequestKind; }
    int IsKindOf(const os::GUID& kind) override;
    // 0: kept, to be submitted; 1: the importer holds its result already, the
    // request completed with S_OK; E_INVALIDARG for no importer. Interface thread.
    HRESULT SetImporter(IP2spImportResultOwner* importer);

    // The result from the engine's buffers and reported lengths; false when a
    // length is above its buffer's capacity. Any thread.
    static bool ReadAnswer(const char16_t* url, uint32_t urlLength, uint32_t urlCodePage,
                           const char16_t* referenceUrl, uint32_t referenceLength,
                           uint32_t referenceCodePage, P2spImportResult* pOut);

protected:
    const os::IID& GetCallbackIid() const override;
    HRESULT Submit() override;
    HRESULT Query() override;

private:
    os::ComPtr<IP2spImportResultOwner> m_importer;
    CEngineHandle m_handle;
};

}  // namespace ZkTorvane
