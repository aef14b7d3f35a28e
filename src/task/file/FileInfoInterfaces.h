// The script-visible description of a file (a checker result or a torrent's
// file) and lists of them. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct IFileInfo : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("E3CE0EDD-A134-4EA1-9264-BC1BF9400797");
    // A new string in *pText; E_INVALIDARG (nothing written) unless pText is
    // non-null and points to null; E_OUTOFMEMORY when it cannot be made.
    virtual HRESULT GetPath(os::BSTR* pText) = 0;
    virtual HRESULT GetName(os::BSTR* pText) = 0;
    // E_INVALIDARG for a null out pointer.
    virtual HRESULT GetSize(uint64_t* pSize) = 0;

protected:
    ~IFileInfo() = default;
};

struct IFileInfoIndex : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("F22F80FE-6815-4D3B-AC12-DE8716B1A8F0");
    // The position among the listed files, and the index among all the records the
    // list was made from; 0xFFFFFFFF when none. E_INVALIDARG for a null out pointer.
    virtual HRESULT GetIndex(uint32_t* pIndex) = 0;
    virtual HRESULT GetPrimitiveIndex(uint32_t* pIndex) = 0;

protected:
    ~IFileInfoIndex() = default;
};

struct IFileInfoList : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("8857B75E-82F4-4A5C-B956-D78456AED1F5");
    // E_INVALIDARG for a null out pointer.
    virtual HRESULT GetCount(uint32_t* pCount) = 0;
    // The item with a reference. E_INVALIDARG unless ppInfo is non-null and points
    // to null, and for an index at or beyond the count.
    virtual HRESULT GetItem(uint32_t index, IFileInfo** ppInfo) = 0;

protected:
    ~IFileInfoList() = default;
};

}  // namespace ZkTorvane
