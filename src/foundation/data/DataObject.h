// The per-task user-data store's objects, made by the data library in the
// module folder, and CDataObjectRef, the value wrapper through which every
// caller reaches a node. The library is optional: without it no node is ever
// made. Nodes are used on the interface thread; the presence probe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/Com.h"
#include "platform/com/Variant.h"
#include "zk_data.h"

namespace ZkTorvane {

using zk_data::IDataNode;
using zk_data::IDataNodeStream;

// Loads the data library from an absolute path on the first successful call; the
// library then stays loaded for the life of the process, and every later call
// only raises its use count (the path is not looked at again). True when loaded.
bool LoadZkData(const char16_t* path);
// Probes once per process whether the module folder's libzk_data.so loads
// (through LoadZkData) and answers the kept result.
bool IsZkDataPresent();

// A new object of the data library: false, *ppOut untouched, for a null ppOut or
// when the library is not loaded; otherwise *ppOut = null first, then the object
// that the library's class factory makes for clsid and iid. True when *ppOut holds it.
bool CreateDataLibraryObject(const os::CLSID& clsid, const os::IID& iid, void** ppOut);

// One counted reference to a data node, or none. Copies share the node. Calls on
// an empty wrapper answer 0, false, empty results or E_POINTER.
class CDataObjectRef {
public:
    CDataObjectRef() = default;
    explicit CDataObjectRef(os::ComPtr<IDataNode> node) : m_node(std::move(node)) {}

    bool IsEmpty() const { return !m_node; }
    IDataNode* Get() const { return m_node.Get(); }

    // Factories. Create: a new empty node. CreateFromVariant: a new node set from
    // the value (empty wrapper when no node can be made). FromDispatch: the object
    // as a node (empty when it does not answer IDataNode).
    static CDataObjectRef Create();
    static CDataObjectRef CreateFromVariant(const os::VARIANT& value);
    static CDataObjectRef FromDispatch(os::IDispatch* object);

    // The type GetValueType reports (zk_data::kValue*); 0 when it sets none.
    int32_t GetValueType() const;
    // The integer; 0 when the node holds none.
    int64_t GetInt64() const;
    uint64_t GetUInt64() const { return static_cast<uint64_t>(GetInt64()); }
    // The string; empty when the node holds none.
    std::u16string GetString() const;
    // True only when the node answers VARIANT_TRUE; a failed call is false.
    bool Equals(const CDataObjectRef& other) const;
    // True only for S_OK (S_FALSE and failures are false).
    bool HasChild(const char* key) const;

    [[nodiscard]] HRESULT SetOption(int32_t option, bool on);
    // True only for S_OK.
    bool SetFormat(uint8_t format);
    // The node takes the source node's value (and children).
    [[nodiscard]] HRESULT SetValue(const CDataObjectRef& source);
    // The node takes a copy of value; a value that cannot be copied is passed as
    // VT_ERROR carrying the copy's failure.
    [[nodiscard]] HRESULT SetValueFromVariant(const os::VARIANT& value);
    [[nodiscard]] HRESULT SetString(std::u16string_view text);

    // The child of that name, attached to the tree (the node adds it when
    // missing). An empty wrapper when the call fails, so that a caller never
    // writes into a node that is not part of the tree. A successful answer that
    // is not an object is wrapped in a new, detached node holding that answer.
    CDataObjectRef GetChild(const char* key) const;
    // GetChild by a string key; empty for a key holding a NUL byte.
    CDataObjectRef GetChildByString(const std::string& key) const;

    // VT_DISPATCH holding the node with a reference of its own (VT_EMPTY for an
    // empty wrapper). The caller clears it.
    os::VARIANT ToVariant() const;

    // Replaces the node's tree with the bytes: 0 on success; otherwise the thread's
    // last error when the call set one, else the failing HRESULT as a number.
    uint32_t LoadFromBytes(const uint8_t* bytes, const uint32_t* pCount);
    // The saved bytes of the tree in *out (empty on failure). *pError, when given:
    // 0; kBadPathArgument (20100001) for a node without IDataNodeStream; or the
    // last error the failing call set, else its HRESULT as a number.
    void SaveToBytes(std::string* out, uint32_t* pError = nullptr) const;

private:
    os::ComPtr<IDataNode> m_node;
};

}  // namespace ZkTorvane
