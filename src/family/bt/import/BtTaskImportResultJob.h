// Asks the engine for the torrent file path and root path of a BitTorrent
// re-import, for the BitTorrent importer's RequestResultAsync, hands them to the
// importer and closes the engine's re-import. A later job for the same importer
// (the same COM identity) submitted while this one is outstanding is absorbed:
// it is not run, and completes with this job's result right after it. Created
// and run on the interface thread; the executor deletes it, and it deletes the
// jobs it absorbed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "family/helper/ImportResultOwners.h"

namespace ZkTorvane {

inline constexpr os::GUID BtTaskImportResultJobKind =
    os::MakeGuid("20ADA188-4530-4055-8198-02DA79299040");

class CBtTaskImportResultJob final : public CEngineRequest {
public:
    static constexpr uint32_t kPathCapacity = 1025;

    ~CBtTaskImportResultJob() override;

    const os::GUID* GetTypeId() override { return &BtTaskImportResultJobKind; }
    int IsKindOf(const os::GUID& kind) override;
    // Absorbs any, and an absorbed job is not executed.
    uint32_t GetFlags() override { return kCommandAbsorbsAny | kCommandAbsorbedNotQueued; }
    // Takes over a job of the same importer. Interface thread.
    int TryAbsorb(CCommand* command) override;
    // 0: kept, to be submitted; 1: the importer holds its result already, the job
    // completed with S_OK; E_INVALIDARG for no importer. Interface thread.
    HRESULT SetImporter(IBtImportResultOwner* importer);

    // The result from the two buffers and their reported lengths; false when a
    // length is above the capacity. Any thread.
    static bool ReadAnswer(const char16_t* torrentPath, uint32_t torrentLength,
                           const char16_t* rootPath, uint32_t rootLength, BtImportResult* pOut);

protected:
    const os::IID& GetCallbackIid() const override;
    HRESULT Submit() override;
    HRESULT Query() override;
    // Its own callback, then every absorbed job's with the same result.
    void OnCompleted(HRESULT result) override;

private:
    os::ComPtr<IBtImportResultOwner> m_importer;
    CEngineHandle m_torrentPath;
    CEngineHandle m_rootPath;
    std::vector<std::unique_ptr<CBtTaskImportResultJob>> m_absorbed;
};

}  // namespace ZkTorvane
