// The script-visible faces of a torrent parse: the parser that runs it, the
// information it yields and the callback that hears its end. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "task/file/FileInfoInterfaces.h"

namespace ZkTorvane {

struct IBtSeedFileInfo : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("31B358DE-B593-4B7D-8FB1-7A0C0DC91E21");
    // Copies the 20-byte info hash. E_INVALIDARG for null.
    virtual HRESULT GetInfoId(uint8_t* pId) = 0;
    // E_INVALIDARG unless pText is non-null and points to null.
    virtual HRESULT GetTitle(os::BSTR* pText) = 0;
    // The list with one reference; E_FAIL (null) when there is none. E_INVALIDARG
    // unless ppList is non-null and points to null.
    virtual HRESULT GetFileList(IFileInfoList** ppList) = 0;
    virtual HRESULT GetTrackerCount(uint32_t* pCount) = 0;
    // E_INVALIDARG for an index not below the count.
    virtual HRESULT GetTrackerUrl(uint32_t index, os::BSTR* pText) = 0;

protected:
    ~IBtSeedFileInfo() = default;
};

struct IBtSeedFileParser;

struct ISeedFileParseCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("623D0E07-3D76-434C-87D9-FF33B61E138F");
    // Once per ParseAsync, on the interface thread.
    virtual HRESULT Complete(IBtSeedFileParser* parser, HRESULT result, uint32_t cookie) = 0;

protected:
    ~ISeedFileParseCallback() = default;
};

struct IBtSeedFileParser : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("16C27FD1-E850-4F4B-BDC4-9EEFA86A3909");
    // Starts the parse. S_OK while it runs (a call while one runs joins it: its
    // callback hears the same end); S_FALSE when a result is held, after the
    // callback heard S_OK; E_FAIL when no job can be made, or the submission's
    // failure.
    virtual HRESULT ParseAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // The result with one reference; E_FAIL while there is none. E_INVALIDARG
    // unless ppInfo is non-null and points to null.
    virtual HRESULT GetResult(IBtSeedFileInfo** ppInfo) = 0;

protected:
    ~IBtSeedFileParser() = default;
};

}  // namespace ZkTorvane
