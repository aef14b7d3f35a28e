// The script-visible faces of a P2SP import: the importer that asks the engine
// which URLs a temporary file of this system was downloaded from, and the result
// P2SP task creation takes. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct IP2spTaskImporterResult : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("AB31686F-5AAB-48C5-9D05-5378E1E533A3");
    // The URL and the reference URL. E_INVALIDARG unless both are non-null and
    // point to null (nothing handed out then).
    virtual HRESULT GetUrl(os::BSTR* pUrl, os::BSTR* pReferenceUrl) = 0;
    // The data file. E_INVALIDARG unless pText is non-null and points to null.
    virtual HRESULT GetDataFile(os::BSTR* pText) = 0;

protected:
    ~IP2spTaskImporterResult() = default;
};

// The code pages of the URL and the reference URL (-1 when unknown).
struct ICodePage : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("95163EE3-D796-4050-AAD8-6826036FC156");
    // Either out pointer may be null (that value is skipped). S_OK.
    virtual HRESULT GetCodePage(int32_t* pUrlCodePage, int32_t* pReferenceCodePage) = 0;

protected:
    ~ICodePage() = default;
};

struct IP2spTaskImporter : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("D9006905-3B3D-43ED-8F85-AA4BEF6F7D3D");
    // Fetches the URLs from the engine; the callback's
    // IP2spTaskImportResultCallback hears the end. S_OK while it runs; S_FALSE
    // when the result is held already (the callback heard S_OK first); the
    // submission's failure (no callback).
    virtual HRESULT RequestResultAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // The result with one reference; E_FAIL while there is none. E_INVALIDARG
    // unless ppResult is non-null and points to null.
    virtual HRESULT GetResult(IP2spTaskImporterResult** ppResult) = 0;

protected:
    ~IP2spTaskImporter() = default;
};

}  // namespace ZkTorvane
