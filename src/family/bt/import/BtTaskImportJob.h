// Re-imports a BitTorrent download through the engine for the BitTorrent
// importer's ImportAsync: starts the engine's re-import, waits for its start
// state, then polls its progress, reporting each change to the callback, until
// it reaches 100 (the importer then asks for its result), fails or the importer
// is cancelled. It never times out. Created and run on the interface thread; the
// executor deletes it.
//
// Phases: starting (the start handle held) -> Query: state 0 -> progress (same
// call); other states close the re-import and end the job. progress -> 100 ends
// with S_OK; an engine failure closes and ends with E_FAIL; a cancel closes and
// ends with kImportCancelled.
#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "foundation/KernelResults.h"
#include "platform/WeakPtr.h"

namespace ZkTorvane {

inline constexpr os::GUID BtTaskImportJobKind =
    os::MakeGuid("2FEFC198-0BD8-4688-A0F5-F2C31F5D2B77");

// What the job reads of the BitTorrent importer and tells it. Interface thread.
struct IBtImportOwner : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("4E9A2D70-1B8C-4F35-A6D2-7C0E3B9F5A18");
    virtual bool HasImportResult() = 0;
    virtual bool IsImportCancelled() = 0;
    virtual std::u16string GetFilePath() = 0;
    // The importer's second text, passed to the engine as it is.
    virtual std::u16string GetSecondText() = 0;
    // The BitTorrent download helper's configuration path.
    virtual std::u16string GetConfigurationPath() = 0;
    virtual uint32_t GetProgress() = 0;
    virtual void SetProgress(uint32_t percent) = 0;
    // The importer's RequestResultAsync without a callback.
    virtual void RequestResult() = 0;
    // A job keeps the importer (true, from SetImporter) or lets it go (false,
    // when the job is deleted, whether it ran or not).
    virtual void SetImportJobAttached(bool attached) = 0;

protected:
    ~IBtImportOwner() = default;
};

class CBtTaskImportJob final : public CEngineRequest {
public:
    CBtTaskImportJob() : CEngineRequest(kDefaultInterval, 0) {}
    ~CBtTaskImportJob() override;

    const os::GUID* GetTypeId() override { return &BtTaskImportJobKind; }
    int IsKindOf(const os::GUID& kind) override;
    // 0: kept (and the importer told so), to be submitted; 1: the importer holds
    // its result already, the job completed with S_OK. Interface thread.
    HRESULT SetImporter(IBtImportOwner* importer);

    // The job's result for the engine's start state other than 0. Any thread.
    static HRESULT MapStartState(uint32_t state);

protected:
    const os::IID& GetCallbackIid() const override;
    HRESULT Submit() override;
    HRESULT Query() override;
    // Through the callback's second operation, Complete.
    void OnCompleted(HRESULT result) override;

private:
    HRESULT QueryProgress();
    void CloseImport();

    os::ComPtr<IBtImportOwner> m_importer;
    CEngineHandle m_start;
    os::WeakPtrFactory<CBtTaskImportJob> m_weakFactory{this};
};

}  // namespace ZkTorvane
