// The script-visible faces of the P2SP download helper and of the URL parser.
// Interface thread.
#pragma once

#include <cstdint>

#include "family/p2sp/import/P2spTaskImporterInterfaces.h"
#include "family/url/UrlInfoInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

// Common rules: out pointers are non-null, and where a text or an interface is
// handed out they point to null on entry, else E_INVALIDARG; a null required
// input is E_INVALIDARG. Every link is a private link or a plain one.

struct IUrlParser : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("24F8E1B6-3DAC-4C95-8926-A20FBD59500A");
    // E_FAIL when the engine does not parse the URL.
    virtual HRESULT ParseUrl(const char16_t* url, uint32_t codePage, IUrlInfo** ppInfo) = 0;
    // The file name the engine reads from the URL's path (empty when it finds
    // none), at most 1024 characters; E_FAIL when the engine fails.
    virtual HRESULT ParseFileNameFromUrlPathEx(const char16_t* url, uint32_t codePage,
                                               os::BSTR* pText) = 0;

protected:
    ~IUrlParser() = default;
};

struct IP2spDownloadHelper : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("22F000F6-835D-400A-8934-DE108F933ECD");
    // An empty URL information object.
    virtual HRESULT CreateUrlInfoSetting(IUrlInfo** ppInfo) = 0;
    // IUrlParser::ParseUrl without a code page.
    virtual HRESULT ParseUrl(const char16_t* url, IUrlInfo** ppInfo) = 0;
    // The URL text of the information: S_OK, the record's failure, E_FAIL when the
    // engine cannot write it, E_OUTOFMEMORY.
    virtual HRESULT MakeUrl(IUrlInfo* info, os::BSTR* pText) = 0;
    // S_OK when the engine supports the text's scheme, S_FALSE when not, E_PENDING
    // when the engine answers later, else E_FAIL.
    virtual HRESULT IsSchemaSupported(const char16_t* text) = 0;
    // IUrlParser::ParseFileNameFromUrlPathEx without a code page.
    virtual HRESULT ParseFileNameFromUrlPath(const char16_t* url, os::BSTR* pText) = 0;
    // An importer of the data file path names: "<name>.vd" and "<name>.vd.cfg"
    // stand for "<name>" (P2spImportDataFilePath); path required.
    virtual HRESULT CreateTaskImporter(const char16_t* path, IP2spTaskImporter** ppImporter) = 0;

protected:
    ~IP2spDownloadHelper() = default;
};

}  // namespace ZkTorvane
