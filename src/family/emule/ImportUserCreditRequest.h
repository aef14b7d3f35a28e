// Hands the engine an eD2k client-credit file to import, for the eD2k download
// helper's ImportUserCreditAsync. Created and run on the interface thread; the
// executor deletes it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"

namespace ZkTorvane {

inline constexpr os::GUID ImportUserCreditRequestKind =
    os::MakeGuid("DCC73DF4-CB41-4BB4-8470-EC19F6FC2484");

class CImportUserCreditRequest final : public CEngineRequest {
public:
    const os::GUID* GetTypeId() override { return &ImportUserCreditRequestKind; }
    int IsKindOf(const os::GUID& kind) override;
    // Keeps the path; 0. Interface thread.
    HRESULT SetCreditFile(std::u16string path);

protected:
    const os::IID& GetCallbackIid() const override;
    HRESULT Submit() override;
    // S_OK when the engine imported the file (its answer 0), else E_FAIL.
    HRESULT Query() override;

private:
    std::u16string m_path;
    CEngineHandle m_handle;
};

}  // namespace ZkTorvane
