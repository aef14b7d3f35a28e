// The script-visible faces of a BitTorrent import: the importer that re-imports
// a torrent with its partly downloaded data through the engine, and the result
// BitTorrent task creation takes. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct IBtTaskImporterResult : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("191CBACF-B5F8-49AC-90F7-25344B948D2E");
    // The torrent file's path. E_INVALIDARG unless pText is non-null and points to null.
    virtual HRESULT GetSeedFileName(os::BSTR* pText) = 0;
    // The folder of the existing data; the same rule.
    virtual HRESULT GetRootPath(os::BSTR* pText) = 0;

protected:
    ~IBtTaskImporterResult() = default;
};

struct IBtTaskImporter : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("597CB39B-2D7B-4141-B635-96C3F1FA4F8F");
    // Runs the engine's re-import; the callback's IBtTaskImportCallback hears
    // each progress change and the end (S_OK with the result fetched, the
    // engine's failure codes, kImportCancelled). S_OK while it runs; S_FALSE when
    // the result is held already (the callback heard S_OK first); the
    // submission's failure (no callback).
    virtual HRESULT ImportAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // Asks the running import to stop at its next poll. E_PENDING while an import
    // of this importer is still outstanding, else S_OK.
    virtual HRESULT Cancel() = 0;
    // 0xFFFFFFFF until the import reports, then 0 to 100. E_INVALIDARG for null.
    virtual HRESULT GetProgress(uint32_t* pPercent) = 0;
    // Fetches the result from the engine; the callback's
    // IBtTaskImportResultCallback hears the end. S_OK while it runs; E_PENDING
    // when a pending request of this importer took it over (both hear the same
    // end); S_FALSE when the result is held already (the callback heard S_OK
    // first); the submission's failure.
    virtual HRESULT RequestResultAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // The result with one reference; E_FAIL while there is none. E_INVALIDARG
    // unless ppResult is non-null and points to null.
    virtual HRESULT GetResult(IBtTaskImporterResult** ppResult) = 0;

protected:
    ~IBtTaskImporter() = default;
};

}  // namespace ZkTorvane
