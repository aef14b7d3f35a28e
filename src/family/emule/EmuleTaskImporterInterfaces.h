// The script-visible faces of an eD2k import: the importer that re-imports an
// eD2k client's temporary file through the engine, and the result eD2k task
// creation takes. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct IEmuleTaskImporterResult : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("56498A78-C59E-4882-A246-8C8277237B03");
    // The eD2k link (empty until the result request filled it). E_INVALIDARG
    // unless pText is non-null and points to null.
    virtual HRESULT GetE2kUrl(os::BSTR* pText) = 0;
    // The data file: the temporary file's path until the result request gave the
    // re-imported file beside it. The same rule.
    virtual HRESULT GetDataFile(os::BSTR* pText) = 0;

protected:
    ~IEmuleTaskImporterResult() = default;
};

struct IEmuleTaskImporter : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("2CFA21CE-CCFD-401F-9EFB-E5DC83EA4C49");
    // Runs the engine's re-import of the temporary file; the callback's
    // IEmuleTaskImportCallback hears progress while it runs and the end. S_OK
    // while it runs; E_INVALIDARG for a null callback; the submission's failure.
    virtual HRESULT ImportAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // Asks the running import to stop at its next poll. S_OK.
    virtual HRESULT Cancel() = 0;
    // 100 once completed or with a destination; else the processed share of the
    // temporary file's size: S_OK, or 0 with S_FALSE while that size is unknown
    // or 0. E_INVALIDARG for null.
    virtual HRESULT GetProgress(uint32_t* pPercent) = 0;
    // Fetches the link and data file from the engine; the callback's
    // IEmuleTaskImportResultCallback hears the end. S_OK while it runs; E_FAIL
    // (nothing queued) before the import completed; the submission's failure.
    virtual HRESULT RequestResultAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // The result object, which exists from the importer's creation, with one
    // reference. E_INVALIDARG unless ppResult is non-null and points to null.
    virtual HRESULT GetResult(IEmuleTaskImporterResult** ppResult) = 0;

protected:
    ~IEmuleTaskImporter() = default;
};

}  // namespace ZkTorvane
