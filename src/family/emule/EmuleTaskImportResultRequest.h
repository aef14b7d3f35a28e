// Asks the engine for the eD2k link and the data-file name of an imported eD2k
// temporary file, for the eD2k importer's RequestResultAsync, hands them to the
// importer and erases the engine's import result. Created and run on the
// interface thread; the executor deletes it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "family/helper/ImportResultOwners.h"

namespace ZkTorvane {

inline constexpr os::GUID EmuleTaskImportResultRequestKind =
    os::MakeGuid("913BBE20-6F96-49A6-B17F-C7C93FA26CEB");

class CEmuleTaskImportResultRequest final : public CEngineRequest {
public:
    static constexpr uint32_t kLinkCapacity = 16384;
    static constexpr uint32_t kNameCapacity = 1024;

    const os::GUID* GetTypeId() override { return &EmuleTaskImportResultRequestKind; }
    int IsKindOf(const os::GUID& kind) override;
    // Keeps both; 0. Interface thread.
    HRESULT SetImporter(IEmuleImportResultOwner* importer, std::u16string temporaryFile);

    // The result from the engine's link and data-file-name buffers: the link, and
    // the data file beside the temporary file. False when a length is above its
    // buffer's capacity or the name is not a bare file name (it must not lead
    // out of the temporary file's folder). Any thread.
    static bool ReadAnswer(const std::u16string& temporaryFile, const char16_t* link,
                           uint32_t linkLength, const char16_t* name, uint32_t nameLength,
                           EmuleImportResult* pOut);

protected:
    const os::IID& GetCallbackIid() const override;
    HRESULT Submit() override;
    HRESULT Query() override;

private:
    // Erases the engine's import result; NoEngineOperation forgets both handles.
    void EraseEngineResult();

    os::ComPtr<IEmuleImportResultOwner> m_importer;
    std::u16string m_temporaryFile;
    CEngineHandle m_link;
    CEngineHandle m_fileName;
};

}  // namespace ZkTorvane
