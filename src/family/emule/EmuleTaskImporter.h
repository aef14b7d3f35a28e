// CEmuleTaskImporter: turns an eD2k client's temporary file (".part") into the
// input of an eD2k task. ImportAsync runs the engine's re-import of the file as
// a CEmuleTaskImportRequest; once it completed, RequestResultAsync runs a
// CEmuleTaskImportResultRequest, which fills the CEmuleTaskImporterResult made
// with the importer. Interface thread; the last reference ends both (a running
// request holds one on its importer).
#pragma once

#include <cstdint>
#include <string>

#include "family/emule/EmuleTaskImportRequest.h"
#include "family/emule/EmuleTaskImporterInterfaces.h"
#include "family/helper/ImportResultOwners.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CEmuleDownloadHelper;

// What eD2k task creation takes: the eD2k link and the data file. Filled by the
// importer; read-only to everyone else.
class CEmuleTaskImporterResult : public IEmuleTaskImporterResult {
public:
    using Interfaces = os::InterfaceMap<IEmuleTaskImporterResult>;

    HRESULT GetE2kUrl(os::BSTR* pText) override;
    HRESULT GetDataFile(os::BSTR* pText) override;

    // Interface thread.
    void Assign(const EmuleImportResult& result);
    const EmuleImportResult& Get() const { return m_result; }

protected:
    explicit CEmuleTaskImporterResult(std::u16string dataFile);
    virtual ~CEmuleTaskImporterResult() = default;
    CEmuleTaskImporterResult(const CEmuleTaskImporterResult&) = delete;
    CEmuleTaskImporterResult& operator=(const CEmuleTaskImporterResult&) = delete;

private:
    EmuleImportResult m_result;
    os::ThreadChecker m_thread;  // the interface thread
};

class CEmuleTaskImporter : public IEmuleTaskImporter,
                           public IEmuleImportOwner,
                           public IEmuleImportResultOwner {
public:
    using Interfaces =
        os::InterfaceMap<IEmuleTaskImporter, IEmuleImportOwner, IEmuleImportResultOwner>;

    // An importer of the temporary file at path towards destination (empty: the
    // engine's own choice), in *ppImporter with one reference, with its result
    // made at once (data file = path); its requests go to the helper's owner's
    // executor. Any extension is taken: the engine judges the file.
    // E_INVALIDARG for a null helper or out pointer, or *ppImporter not null;
    // E_OUTOFMEMORY. Interface thread.
    [[nodiscard]] static HRESULT Create(std::u16string path, std::u16string destination,
                                        CEmuleDownloadHelper* helper,
                                        IEmuleTaskImporter** ppImporter);

    HRESULT ImportAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT Cancel() override;
    HRESULT GetProgress(uint32_t* pPercent) override;
    HRESULT RequestResultAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT GetResult(IEmuleTaskImporterResult** ppResult) override;

    // What the requests read and tell. Interface thread.
    bool IsImportCancelled() override;
    std::u16string GetConfigurationPath() override;
    uint64_t GetFileSize() override;
    void SetImportProgress(uint64_t processed, uint32_t percent) override;
    void SetImportCompleted(bool completed) override;
    bool HasImportResult() override;
    void SetImportResult(const EmuleImportResult& result) override;

protected:
    CEmuleTaskImporter(std::u16string path, std::u16string destination,
                       CEmuleDownloadHelper* helper, os::ComPtr<CEmuleTaskImporterResult> result);
    virtual ~CEmuleTaskImporter();
    CEmuleTaskImporter(const CEmuleTaskImporter&) = delete;
    CEmuleTaskImporter& operator=(const CEmuleTaskImporter&) = delete;

private:
    os::ComPtr<CEmuleDownloadHelper> m_helper;
    const std::u16string m_path;
    const std::u16string m_destination;
    uint64_t m_fileSize = 0;  // looked up on first use
    uint64_t m_processed = 0;
    bool m_completed = false;
    bool m_cancelled = false;
    const os::ComPtr<CEmuleTaskImporterResult> m_result;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
