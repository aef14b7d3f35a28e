// Our data node: a value (none, string or 64-bit integer) and named children,
// each again a node, kept in name order. Trees are built only by GetChild and by
// copying, so a node is never shared between two parents. Interface thread.
#pragma once

#include <map>
#include <string>

#include "zk_data.h"

namespace zk_data {

class CDataNode;

// Answered only by this library's nodes, so that objects of other origin are
// never mistaken for them.
struct IDataNodeSelf : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("B7E3F0A2-5C41-4D8E-9A6B-1F2E3D4C5B6A");
    virtual CDataNode* Self() = 0;

protected:
    ~IDataNodeSelf() = default;
};

class CDataNode : public IDataNode, public IDataNodeStream, public IDataNodeSelf {
public:
    using Interfaces = os::InterfaceMap<IDataNode, IDataNodeStream,
                                        os::Via<os::IDispatch, IDataNode>, IDataNodeSelf>;
    using Children = std::map<std::string, os::ComPtr<CDataNode>>;

    static os::ComPtr<CDataNode> Create();
    // The library's node behind an interface pointer, or null for any other object.
    static CDataNode* FromUnknown(os::IUnknown* unknown);

    // IDataNode
    HRESULT SetValue(VARIANT value) override;
    HRESULT GetValueType(int32_t* pType) override;
    HRESULT Equals(VARIANT other, VARIANT_BOOL* pEqual) override;
    HRESULT SetFormat(uint8_t format) override;
    HRESULT SetOption(int32_t option, VARIANT_BOOL on) override;
    HRESULT GetInt64(int64_t* pValue) override;
    HRESULT GetString(BSTR* pValue) override;
    HRESULT SetString(BSTR value) override;
    HRESULT GetChild(const char* key, VARIANT* pChild) override;
    HRESULT HasChild(const char* key) override;
    HRESULT LoadFromBytes(const uint8_t* bytes, uint32_t* pCount) override;
    // IDataNodeStream
    HRESULT SaveToSafeArray(SAFEARRAY** ppArray) override;
    // IDataNodeSelf
    CDataNode* Self() override { return this; }

    // Tree contents, for the codec.
    int32_t type() const { return m_type; }
    const std::u16string& text() const { return m_text; }
    int64_t number() const { return m_number; }
    const Children& children() const { return m_children; }
    void SetText(std::u16string text);
    void SetNumber(int64_t number);
    void ClearValue();
    Children& mutable_children() { return m_children; }

    // Deep comparison and copy, refusing trees nested deeper than kMaxDepth.
    bool TreeEquals(const CDataNode& other, uint32_t depth = 0) const;
    // A new node holding a copy of this tree; null when it is nested too deep.
    os::ComPtr<CDataNode> Clone(uint32_t depth = 0) const;
    // Takes over another node's value and children (the other is left empty).
    void TakeContents(CDataNode& other);

protected:
    CDataNode() = default;
    virtual ~CDataNode() = default;

private:
    int32_t m_type = kValueNone;
    std::u16string m_text;
    int64_t m_number = 0;
    Children m_children;
    bool m_wholeTree = true;
};

}  // namespace zk_data
