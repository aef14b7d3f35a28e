// The data library (libzk_data.so): COM-style data nodes that hold a value and
// named children, and save a whole tree as bytes. The kernel and the library
// both include this header. Nodes are used on one thread (the interface thread).
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

namespace zk_data {

using os::BSTR;
using os::HRESULT;
using os::SAFEARRAY;
using os::VARIANT;
using os::VARIANT_BOOL;

constexpr os::CLSID kDataNodeClsid = os::MakeGuid("2D1A6C36-B178-45F1-BE2E-370BAD2B72CA");
// The library's file name in the module folder and its factory export.
constexpr char16_t kZkDataLibraryName[] = u"libzk_data.so";
constexpr char kGetClassObjectExport[] = "DllGetClassObject";

// Value types as GetValueType reports them.
constexpr int32_t kValueNone = 0;
constexpr int32_t kValueString = 1;
constexpr int32_t kValueInt64 = 2;

// SetOption: save and load the children too, not only the node's own value (on by default).
constexpr int32_t kOptionWholeTree = 1;
// SetFormat: the versioned binary form below (the default and only format).
constexpr uint8_t kFormatBinary = 2;

// Failures of LoadFromBytes, SaveToSafeArray and SetFormat. Malformed bytes
// leave the node as it was.
constexpr HRESULT ZK_DATA_E_TRUNCATED = static_cast<HRESULT>(0x8004A001);    // bytes end early
constexpr HRESULT ZK_DATA_E_BAD_MAGIC = static_cast<HRESULT>(0x8004A002);    // not a saved node
constexpr HRESULT ZK_DATA_E_BAD_VERSION = static_cast<HRESULT>(0x8004A003);  // unknown version
constexpr HRESULT ZK_DATA_E_MALFORMED = static_cast<HRESULT>(0x8004A004);    // bad field or length
constexpr HRESULT ZK_DATA_E_TOO_DEEP = static_cast<HRESULT>(0x8004A005);  // nesting over the limit
constexpr HRESULT ZK_DATA_E_FORMAT = static_cast<HRESULT>(0x8004A006);    // format not supported

// Deepest nesting a saved tree may have (the root is depth 0).
constexpr uint32_t kMaxDepth = 64;

// One node of a tree. VARIANT arguments stay owned by the caller.
struct IDataNode : os::IDispatch {
    static constexpr os::IID kIid = os::MakeGuid("680A4F5C-8B25-47D0-93E5-DFCCE0722C31");

    // VT_DISPATCH: the node becomes a copy of the given node (value and children);
    // VT_BSTR a string; VT_I4, VT_UI4, VT_I8, VT_UI8 a 64-bit integer; VT_EMPTY and
    // VT_NULL no value (children kept). DISP_E_TYPEMISMATCH for other kinds and
    // for objects that are not nodes of this library.
    virtual HRESULT SetValue(VARIANT value) = 0;
    // kValueNone, kValueString or kValueInt64.
    virtual HRESULT GetValueType(int32_t* pType) = 0;
    // *pEqual = VARIANT_TRUE when other (VT_DISPATCH) holds the same value and an
    // equal tree of children.
    virtual HRESULT Equals(VARIANT other, VARIANT_BOOL* pEqual) = 0;
    // S_OK for kFormatBinary, ZK_DATA_E_FORMAT otherwise.
    virtual HRESULT SetFormat(uint8_t format) = 0;
    // S_OK for kOptionWholeTree, E_INVALIDARG otherwise.
    virtual HRESULT SetOption(int32_t option, VARIANT_BOOL on) = 0;
    // The integer; DISP_E_TYPEMISMATCH (*pValue untouched) for another type.
    virtual HRESULT GetInt64(int64_t* pValue) = 0;
    // A new string the caller frees; DISP_E_TYPEMISMATCH and null for another type.
    virtual HRESULT GetString(BSTR* pValue) = 0;
    // A null BSTR is the empty string.
    virtual HRESULT SetString(BSTR value) = 0;
    // *pChild = VT_DISPATCH with the child of that name, attached to the tree and
    // added empty when missing. E_INVALIDARG for an empty key or one of 65536 bytes or more.
    virtual HRESULT GetChild(const char* key, VARIANT* pChild) = 0;
    // S_OK when a child of that name exists, S_FALSE otherwise; adds nothing.
    virtual HRESULT HasChild(const char* key) = 0;
    // Replaces the node's tree with the *pCount bytes that SaveToSafeArray made;
    // the ZK_DATA_E_* codes for anything else (the node unchanged).
    virtual HRESULT LoadFromBytes(const uint8_t* bytes, uint32_t* pCount) = 0;

protected:
    ~IDataNode() = default;
};

// Saving a node's tree.
struct IDataNodeStream : os::IDispatch {
    static constexpr os::IID kIid = os::MakeGuid("6F7018B2-6D7A-4282-90C1-F9A484051CD4");
    // A new VT_UI1 array the caller destroys. ZK_DATA_E_TOO_DEEP when the tree is
    // nested deeper than kMaxDepth, ZK_DATA_E_FORMAT for a format it cannot write.
    virtual HRESULT SaveToSafeArray(SAFEARRAY** ppArray) = 0;

protected:
    ~IDataNodeStream() = default;
};

}  // namespace zk_data
