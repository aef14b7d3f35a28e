/*
 * Implements a tree node that carries one value (none, a string or a 64-bit integer) and a set of
 * named children, behind COM-style methods that report through HRESULT. Values arrive as VARIANTs
 * or typed setters and pass through the small setters, which keep the type tag, text and number
 * consistent. Whole trees come in by cloning another node or decoding bytes; both build a separate
 * node first and then move its contents into this one, so a failure leaves the old contents in
 * place. Comparing and cloning recurse through the children and stop past kMaxDepth.
 */
#include "DataNode.h"

#include <cstring>

#include "NodeCodec.h"
#include "platform/text/Bstr.h"

namespace zk_data {
namespace {

constexpr size_t kMaxKeyLength = 0xFFFF;

// Length is counted in bytes up to the terminating null, so 65535 bytes pass and 65536 fail, as
// does an empty key.
HRESULT CheckKey(const char* key) {
    if (!key) return os::E_POINTER;
    const size_t length = std::strlen(key);
    if (length == 0 || length > kMaxKeyLength) return os::E_INVALIDARG;
    return os::S_OK;
}

}  // namespace

os::ComPtr<CDataNode> CDataNode::Create() { return os::ComObject<CDataNode>::Create(); }

// Null means either no object or one that does not offer IDataNodeSelf. The result carries no
// reference of its own, so callers must not release it.
CDataNode* CDataNode::FromUnknown(os::IUnknown* unknown) {
    if (!unknown) return nullptr;
    os::ComPtr<IDataNodeSelf> self;
    if (FAILED(os::ComPtr<os::IUnknown>(unknown).As(&self)) || !self) return nullptr;
    // The node outlives this call through the caller's own reference.
    return self->Self();
}

// The field the new type does not use is reset as well, because TreeEquals compares text and
// number whatever the type is.
void CDataNode::SetText(std::u16string text) {
    m_type = kValueString;
    m_text = std::move(text);
    m_number = 0;
}

void CDataNode::SetNumber(int64_t number) {
    m_type = kValueInt64;
    m_text.clear();
    m_number = number;
}

void CDataNode::ClearValue() {
    m_type = kValueNone;
    m_text.clear();
    m_number = 0;
}

// Once depth passes kMaxDepth the answer is false, even for identical subtrees.
bool CDataNode::TreeEquals(const CDataNode& other, uint32_t depth) const {
    if (depth > kMaxDepth) return false;
    if (m_type != other.m_type || m_text != other.m_text || m_number != other.m_number ||
        m_children.size() != other.m_children.size()) {
        return false;
    }
    auto a = m_children.begin();
    auto b = other.m_children.begin();
    // The sizes were found equal above, so testing only a also keeps b within its range.
    for (; a != m_children.end(); ++a, ++b) {
        if (a->first != b->first || !a->second->TreeEquals(*b->second, depth + 1)) return false;
    }
    return true;
}

// A null from any level discards the whole copy, so callers never see a partial tree. The
// m_wholeTree option is not carried over.
os::ComPtr<CDataNode> CDataNode::Clone(uint32_t depth) const {
    if (depth > kMaxDepth) return nullptr;
    os::ComPtr<CDataNode> copy = Create();
    if (!copy) return nullptr;
    copy->m_type = m_type;
    copy->m_text = m_text;
    copy->m_number = m_number;
    for (const auto& [name, child] : m_children) {
        os::ComPtr<CDataNode> childCopy = child->Clone(depth + 1);
        if (!childCopy) return nullptr;
        copy->m_children.emplace(name, std::move(childCopy));
    }
    return copy;
}

// other must be neither this node nor one below it: replacing m_children drops the old children,
// which could free other while it is still being read. It is left without value or children.
void CDataNode::TakeContents(CDataNode& other) {
    m_type = other.m_type;
    m_text = std::move(other.m_text);
    m_number = other.m_number;
    m_children = std::move(other.m_children);
    other.ClearValue();
    other.m_children.clear();
}

// Scalar values leave the children alone; only a node passed as VT_DISPATCH replaces them too.
HRESULT CDataNode::SetValue(VARIANT value) {
    switch (value.vt) {
        case os::VT_EMPTY:
        case os::VT_NULL:
            ClearValue();
            return os::S_OK;
        case os::VT_BSTR:
            SetText(os::BstrToString(value.bstrVal));
            return os::S_OK;
        case os::VT_I4:
            SetNumber(value.lVal);
            return os::S_OK;
        case os::VT_UI4:
            SetNumber(value.ulVal);
            return os::S_OK;
        case os::VT_I8:
            SetNumber(value.llVal);
            return os::S_OK;
        // Values above INT64_MAX wrap to negative: 18446744073709551615 is stored as -1.
        case os::VT_UI8:
            SetNumber(static_cast<int64_t>(value.ullVal));
            return os::S_OK;
        case os::VT_DISPATCH: {
            CDataNode* source = FromUnknown(value.pdispVal);
            if (!source) return os::DISP_E_TYPEMISMATCH;
            if (source == this) return os::S_OK;
            // Copy first: the source may be a child of this node.
            os::ComPtr<CDataNode> copy = source->Clone();
            if (!copy) return ZK_DATA_E_TOO_DEEP;
            TakeContents(*copy);
            return os::S_OK;
        }
        default:
            return os::DISP_E_TYPEMISMATCH;
    }
}

HRESULT CDataNode::GetValueType(int32_t* pType) {
    if (!pType) return os::E_POINTER;
    *pType = m_type;
    return os::S_OK;
}

// Something that is not a node gives a type mismatch rather than a plain "not equal".
HRESULT CDataNode::Equals(VARIANT other, VARIANT_BOOL* pEqual) {
    if (!pEqual) return os::E_POINTER;
    *pEqual = os::VARIANT_FALSE;
    if (other.vt != os::VT_DISPATCH) return os::DISP_E_TYPEMISMATCH;
    CDataNode* node = FromUnknown(other.pdispVal);
    if (!node) return os::DISP_E_TYPEMISMATCH;
    *pEqual = TreeEquals(*node) ? os::VARIANT_TRUE : os::VARIANT_FALSE;
    return os::S_OK;
}

// Nothing is stored; the call only tells whether the format is accepted.
HRESULT CDataNode::SetFormat(uint8_t format) {
    return format == kFormatBinary ? os::S_OK : ZK_DATA_E_FORMAT;
}

HRESULT CDataNode::SetOption(int32_t option, VARIANT_BOOL on) {
    if (option != kOptionWholeTree) return os::E_INVALIDARG;
    m_wholeTree = on != os::VARIANT_FALSE;
    return os::S_OK;
}

HRESULT CDataNode::GetInt64(int64_t* pValue) {
    if (!pValue) return os::E_POINTER;
    if (m_type != kValueInt64) return os::DISP_E_TYPEMISMATCH;
    *pValue = m_number;
    return os::S_OK;
}

HRESULT CDataNode::GetString(BSTR* pValue) {
    if (!pValue) return os::E_POINTER;
    *pValue = nullptr;
    if (m_type != kValueString) return os::DISP_E_TYPEMISMATCH;
    *pValue = os::SysAllocString(m_text);
    return *pValue ? os::S_OK : os::E_OUTOFMEMORY;
}

HRESULT CDataNode::SetString(BSTR value) {
    SetText(os::BstrToString(value));
    return os::S_OK;
}

// A missing child is created empty and kept, so even a lookup can change the tree and what Equals
// reports. HasChild tests for a key without adding it.
HRESULT CDataNode::GetChild(const char* key, VARIANT* pChild) {
    if (!pChild) return os::E_POINTER;
    os::VariantInit(pChild);
    HRESULT hr = CheckKey(key);
    if (FAILED(hr)) return hr;
    auto it = m_children.find(key);
    if (it == m_children.end()) {
        os::ComPtr<CDataNode> child = Create();
        if (!child) return os::E_OUTOFMEMORY;
        it = m_children.emplace(key, std::move(child)).first;
    }
    // Detach hands the caller a reference to release, while m_children keeps its own.
    pChild->vt = os::VT_DISPATCH;
    pChild->pdispVal =
        os::ComPtr<os::IDispatch>(static_cast<IDataNode*>(it->second.Get())).Detach();
    return os::S_OK;
}

// S_FALSE is a success code, so callers must compare with S_OK instead of using SUCCEEDED.
HRESULT CDataNode::HasChild(const char* key) {
    HRESULT hr = CheckKey(key);
    if (FAILED(hr)) return hr;
    return m_children.count(key) ? os::S_OK : os::S_FALSE;
}

HRESULT CDataNode::LoadFromBytes(const uint8_t* bytes, uint32_t* pCount) {
    if (!bytes || !pCount) return os::E_POINTER;
    os::ComPtr<CDataNode> loaded;
    HRESULT hr = DecodeTree(bytes, *pCount, &loaded);
    if (FAILED(hr)) return hr;
    TakeContents(*loaded);
    return os::S_OK;
}

HRESULT CDataNode::SaveToSafeArray(SAFEARRAY** ppArray) {
    if (!ppArray) return os::E_POINTER;
    *ppArray = nullptr;
    std::string bytes;
    HRESULT hr = EncodeTree(*this, m_wholeTree, &bytes);
    if (FAILED(hr)) return hr;
    // Without this check the cast below would truncate the size: 4294967296 bytes would become 0.
    if (bytes.size() > UINT32_MAX) return os::E_OUTOFMEMORY;
    SAFEARRAY* array =
        os::SafeArrayCreateVector(os::VT_UI1, 0, static_cast<uint32_t>(bytes.size()));
    if (!array) return os::E_OUTOFMEMORY;
    std::memcpy(array->pvData, bytes.data(), bytes.size());
    *ppArray = array;
    return os::S_OK;
}

}  // namespace zk_data
