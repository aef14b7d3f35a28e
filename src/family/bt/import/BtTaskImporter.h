// CBtTaskImporter: turns a torrent file and the folder with its partly
// downloaded data into the input of a BitTorrent task. ImportAsync runs the
// engine's re-import as a CBtTaskImportJob, which asks for the result when it
// reaches 100 %; RequestResultAsync runs a CBtTaskImportResultJob, which fills
// the CBtTaskImporterResult. Interface thread; the last reference ends both
// (a running job holds one on its importer).
#pragma once

#include <cstdint>
#include <string>

#include "family/bt/import/BtTaskImportJob.h"
#include "family/bt/import/BtTaskImporterInterfaces.h"
#include "family/helper/ImportResultOwners.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CBtDownloadHelper;

// What BitTorrent task creation takes: the torrent file and the data's root
// folder. Filled by the importer; read-only to everyone else.
class CBtTaskImporterResult : public IBtTaskImporterResult {
public:
    using Interfaces = os::InterfaceMap<IBtTaskImporterResult>;

    HRESULT GetSeedFileName(os::BSTR* pText) override;
    HRESULT GetRootPath(os::BSTR* pText) override;

    // Interface thread.
    void Assign(const BtImportResult& result);

protected:
    CBtTaskImporterResult() = default;
    virtual ~CBtTaskImporterResult() = default;
    CBtTaskImporterResult(const CBtTaskImporterResult&) = delete;
    CBtTaskImporterResult& operator=(const CBtTaskImporterResult&) = delete;

private:
    BtImportResult m_result;
    os::ThreadChecker m_thread;  // the interface thread
};

class CBtTaskImporter : public IBtTaskImporter, public IBtImportOwner, public IBtImportResultOwner {
public:
    using Interfaces = os::InterfaceMap<IBtTaskImporter, IBtImportOwner, IBtImportResultOwner>;

    // An importer of seedFile with its data in rootPath, in *ppImporter with one
    // reference; its commands go to the helper's owner's executor.
    // kEngineNotLoaded while the engine library is not loaded; E_INVALIDARG for
    // a null helper or out pointer, or *ppImporter not null; E_OUTOFMEMORY.
    // Interface thread.
    [[nodiscard]] static HRESULT Create(std::u16string seedFile, std::u16string rootPath,
                                        CBtDownloadHelper* helper, IBtTaskImporter** ppImporter);

    HRESULT ImportAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT Cancel() override;
    HRESULT GetProgress(uint32_t* pPercent) override;
    HRESULT RequestResultAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT GetResult(IBtTaskImporterResult** ppResult) override;

    // What the jobs read and tell. Interface thread.
    bool HasImportResult() override;
    bool IsImportCancelled() override;
    std::u16string GetFilePath() override;
    std::u16string GetSecondText() override;
    std::u16string GetConfigurationPath() override;
    uint32_t GetProgress() override;
    void SetProgress(uint32_t percent) override;
    void RequestResult() override;
    void SetImportJobAttached(bool attached) override;
    void SetImportResult(const BtImportResult& result) override;

protected:
    CBtTaskImporter(std::u16string seedFile, std::u16string rootPath, CBtDownloadHelper* helper);
    virtual ~CBtTaskImporter();
    CBtTaskImporter(const CBtTaskImporter&) = delete;
    CBtTaskImporter& operator=(const CBtTaskImporter&) = delete;

private:
    static constexpr uint32_t kNoProgress = 0xFFFFFFFF;

    const std::u16string m_seedFile;
    const std::u16string m_rootPath;
    uint32_t m_progress = kNoProgress;
    os::ComPtr<CBtDownloadHelper> m_helper;
    os::ComPtr<CBtTaskImporterResult> m_result;
    bool m_cancelled = false;
    // The import jobs that hold this importer, so that Cancel waits for this
    // importer's own imports only.
    uint32_t m_importJobs = 0;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
