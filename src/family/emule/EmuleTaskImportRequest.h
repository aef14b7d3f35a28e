// Imports an eD2k temporary file through the engine for the eD2k importer's
// ImportAsync: starts the engine's re-import, then polls its state, reporting
// progress to the callback and the processed size to the importer, until it is
// done, fails or the importer is cancelled. It never times out. Created and run
// on the interface thread; the executor deletes it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "platform/WeakPtr.h"

namespace ZkTorvane {

inline constexpr os::GUID EmuleTaskImportRequestKind =
    os::MakeGuid("86902316-110A-401B-8209-8EBD3EC46B15");

// What the import reads of the eD2k importer and tells it. Interface thread.
struct IEmuleImportOwner : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("2B7D4F91-6C3A-4E58-9B02-8F1E5A7C3D60");
    virtual bool IsImportCancelled() = 0;
    // The eD2k download helper's configuration path.
    virtual std::u16string GetConfigurationPath() = 0;
    virtual uint64_t GetFileSize() = 0;
    // The processed size and the progress in percent it makes.
    virtual void SetImportProgress(uint64_t processed, uint32_t percent) = 0;
    virtual void SetImportCompleted(bool completed) = 0;

protected:
    ~IEmuleImportOwner() = default;
};

// processed × 100 / file size, 0 for a file size of 0, at most 100.
uint32_t ImportPercent(uint64_t processed, uint64_t fileSize);

class CEmuleTaskImportRequest final : public CEngineRequest {
public:
    // The state the engine reports for an import it gave up with a reason of its
    // own; the progress call then carries it in place of the cookie.
    static constexpr uint32_t kStateAbandoned = 9;

    CEmuleTaskImportRequest() : CEngineRequest(kDefaultInterval, 0) {}

    const os::GUID* GetTypeId() override { return &EmuleTaskImportRequestKind; }
    int IsKindOf(const os::GUID& kind) override;
    // Keeps the three; 0. Interface thread.
    HRESULT SetImporter(IEmuleImportOwner* importer, std::u16string temporaryFile,
                        std::u16string destination);

protected:
    const os::IID& GetCallbackIid() const override { return IEmuleImportCallbackIid(); }
    HRESULT Submit() override;
    HRESULT Query() override;
    // Through the callback's second operation, Complete.
    void OnCompleted(HRESULT result) override;

private:
    static const os::IID& IEmuleImportCallbackIid();
    // The callback's progress operation; false when it deleted the request.
    bool ReportProgress(uint32_t cookie);
    // Erases the engine's import result; 0 marks the importer not completed.
    void EraseEngineResult();

    os::ComPtr<IEmuleImportOwner> m_importer;
    std::u16string m_temporaryFile;
    std::u16string m_destination;
    uint64_t m_lastProcessed = 0;
    CEngineHandle m_handle;
    os::WeakPtrFactory<CEmuleTaskImportRequest> m_weakFactory{this};
};

}  // namespace ZkTorvane
