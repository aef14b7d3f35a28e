// CP2spTaskImporter: turns a P2SP temporary or configuration file of this
// system into the input of a P2SP task. It has no import step: the engine reads
// the URLs from the data file, which RequestResultAsync asks for through a
// CP2spTaskImportResultRequest; the first answer makes the
// CP2spTaskImporterResult. Interface thread; the last reference ends both (a
// running request holds one on its importer).
#pragma once

#include <cstdint>
#include <string>

#include "family/helper/ImportResultOwners.h"
#include "family/p2sp/import/P2spTaskImporterInterfaces.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CP2spDownloadHelper;

// What P2SP task creation takes: URL, reference URL, their code pages and the
// data file. Filled by the importer; read-only to everyone else.
class CP2spTaskImporterResult : public IP2spTaskImporterResult, public ICodePage {
public:
    using Interfaces = os::InterfaceMap<IP2spTaskImporterResult, ICodePage>;

    HRESULT GetUrl(os::BSTR* pUrl, os::BSTR* pReferenceUrl) override;
    HRESULT GetDataFile(os::BSTR* pText) override;
    HRESULT GetCodePage(int32_t* pUrlCodePage, int32_t* pReferenceCodePage) override;

    // Interface thread.
    void Assign(const P2spImportResult& result);

protected:
    explicit CP2spTaskImporterResult(std::u16string dataFile);
    virtual ~CP2spTaskImporterResult() = default;
    CP2spTaskImporterResult(const CP2spTaskImporterResult&) = delete;
    CP2spTaskImporterResult& operator=(const CP2spTaskImporterResult&) = delete;

private:
    P2spImportResult m_result;  // code pages 0xFFFFFFFF (-1) until assigned
    const std::u16string m_dataFile;
    os::ThreadChecker m_thread;  // the interface thread
};

class CP2spTaskImporter : public IP2spTaskImporter, public IP2spImportResultOwner {
public:
    using Interfaces = os::InterfaceMap<IP2spTaskImporter, IP2spImportResultOwner>;

    // An importer of the data file at dataFile, in *ppImporter with one
    // reference; its requests go to the helper's owner's executor. E_INVALIDARG
    // for a null helper or out pointer, or *ppImporter not null; E_OUTOFMEMORY.
    // Interface thread.
    [[nodiscard]] static HRESULT Create(std::u16string dataFile, CP2spDownloadHelper* helper,
                                        IP2spTaskImporter** ppImporter);

    HRESULT RequestResultAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT GetResult(IP2spTaskImporterResult** ppResult) override;

    // What the request reads and tells. Interface thread.
    bool HasImportResult() override;
    void SetImportResult(const P2spImportResult& result) override;
    std::u16string GetImportFilePath() override;

protected:
    CP2spTaskImporter(std::u16string dataFile, CP2spDownloadHelper* helper);
    virtual ~CP2spTaskImporter();
    CP2spTaskImporter(const CP2spTaskImporter&) = delete;
    CP2spTaskImporter& operator=(const CP2spTaskImporter&) = delete;

private:
    os::ComPtr<CP2spDownloadHelper> m_helper;
    os::ComPtr<CP2spTaskImporterResult> m_result;
    const std::u16string m_dataFile;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
