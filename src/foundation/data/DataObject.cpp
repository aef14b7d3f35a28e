/*
 * Loads the data library once, makes objects through its class factory and wraps the resulting
 * nodes in counted references. One mutex-guarded record holds the module handle; LoadZkData fills
 * it, and CreateDataLibraryObject reads it, so a load must succeed before Create can give a node.
 * The wrapper's methods check for an empty reference first, then forward to the node and turn its
 * HRESULT and out values into plain results. References travel in VARIANTs and raw pointers on the
 * way, so each method settles who releases them.
 */
#include "foundation/data/DataObject.h"

#include <cstring>

#include "foundation/PathUtil.h"
#include "platform/Module.h"
#include "platform/NoDestructor.h"
#include "platform/base/LastError.h"
#include "platform/com/SafeArray.h"
#include "platform/sync/Mutex.h"
#include "platform/text/Bstr.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

// The data library stays loaded for the life of the process once loaded.
struct ZkDataModule {
    os::Mutex mutex;
    os::HMODULE module GUARDED_BY(mutex) = nullptr;
    // Raised by each successful LoadZkData and not lowered here, since the library is not
    // unloaded.
    uint32_t uses GUARDED_BY(mutex) = 0;
};

ZkDataModule& Module() {
    static os::NoDestructor<ZkDataModule> module;
    return *module;
}

// The handle is used after the lock is released, which holds up because a loaded module is neither
// unloaded nor replaced.
os::HMODULE LoadedModule() {
    ZkDataModule& m = Module();
    os::MutexLock lock(m.mutex);
    return m.module;
}

// The error a failed library call leaves: its own last error when it set one
// (the library may not share this module's), else the HRESULT itself.
uint32_t ErrorOf(HRESULT hr) {
    // Tells the truth only if the caller set the last error to 0 just before the library call;
    // otherwise an older error would be reported as this one's.
    const uint32_t lastError = os::GetLastError();
    return lastError != 0 ? lastError : static_cast<uint32_t>(hr);
}

// The temporary ComPtr takes a reference and Detach passes it to the variant, so the caller owes a
// VariantClear. A null node gives VT_EMPTY.
os::VARIANT DispatchVariant(IDataNode* node) {
    os::VARIANT v;
    os::VariantInit(&v);
    if (!node) return v;
    v.vt = os::VT_DISPATCH;
    v.pdispVal = os::ComPtr<os::IDispatch>(static_cast<os::IDispatch*>(node)).Detach();
    return v;
}

}  // namespace

bool LoadZkData(const char16_t* path) {
    ZkDataModule& m = Module();
    os::MutexLock lock(m.mutex);
    // Comes before the path check, so once the library is loaded even a null path answers true.
    if (m.module) {
        ++m.uses;
        return true;
    }
    if (!path || !*path) return false;
    // A failed load leaves the handle null, so a later call with another path can still succeed.
    m.module = os::LoadLibrary(os::TextView(path));
    if (!m.module) return false;
    m.uses = 1;
    return true;
}

bool IsZkDataPresent() {
    // The static's initialiser runs once even when threads race for it. A false answer is kept as
    // well, even if LoadZkData succeeds later with another path.
    static const bool kPresent = [] {
        std::u16string path;
        zk::win32::GetModuleFolder(&path);
        if (path.empty()) return false;
        path += zk_data::kZkDataLibraryName;
        return LoadZkData(path.c_str());
    }();
    return kPresent;
}

bool CreateDataLibraryObject(const os::CLSID& clsid, const os::IID& iid, void** ppOut) {
    if (!ppOut) return false;
    // Checked before *ppOut is cleared, because the caller's pointer must stay as it was when the
    // library is not loaded.
    os::HMODULE module = LoadedModule();
    if (!module) return false;
    *ppOut = nullptr;
    auto getClassObject = reinterpret_cast<os::DllGetClassObjectFn>(
        os::GetProcAddress(module, zk_data::kGetClassObjectExport));
    if (!getClassObject) return false;
    os::ComPtr<os::IClassFactory> factory;
    if (SUCCEEDED(getClassObject(&clsid, &os::IClassFactory::kIid, factory.PutVoid())) && factory) {
        // The return value is read from *ppOut, so whatever a failed CreateInstance left there
        // must be wiped.
        if (FAILED(factory->CreateInstance(nullptr, iid, ppOut))) *ppOut = nullptr;
    }
    return *ppOut != nullptr;
}

CDataObjectRef CDataObjectRef::Create() {
    IDataNode* node = nullptr;
    if (!CreateDataLibraryObject(zk_data::kDataNodeClsid, IDataNode::kIid,
                                 reinterpret_cast<void**>(&node))) {
        return CDataObjectRef();
    }
    // Adopt takes over the reference the factory already counted; adding another would leak the
    // node.
    return CDataObjectRef(os::ComPtr<IDataNode>::Adopt(node));
}

CDataObjectRef CDataObjectRef::CreateFromVariant(const os::VARIANT& value) {
    CDataObjectRef ref = Create();
    // The value is set as far as the node takes it; the answer is not needed here.
    if (!ref.IsEmpty()) (void)ref.SetValueFromVariant(value);
    return ref;
}

CDataObjectRef CDataObjectRef::FromDispatch(os::IDispatch* object) {
    os::ComPtr<IDataNode> node;
    if (!object || FAILED(os::ComPtr<os::IDispatch>(object).As(&node))) return CDataObjectRef();
    return CDataObjectRef(std::move(node));
}

int32_t CDataObjectRef::GetValueType() const {
    int32_t type = 0;
    if (m_node) (void)m_node->GetValueType(&type);
    return type;
}

int64_t CDataObjectRef::GetInt64() const {
    int64_t value = 0;
    if (m_node) (void)m_node->GetInt64(&value);
    return value;
}

std::u16string CDataObjectRef::GetString() const {
    if (!m_node) return {};
    os::BSTR text = nullptr;
    (void)m_node->GetString(&text);
    std::u16string result = os::BstrToString(text);
    // The node's string belongs to the caller and is freed once copied.
    os::SysFreeString(text);
    return result;
}

// Two empty wrappers do not compare equal: both sides need a node.
bool CDataObjectRef::Equals(const CDataObjectRef& other) const {
    if (!m_node || !other.m_node) return false;
    os::VARIANT v = DispatchVariant(other.m_node.Get());
    os::VARIANT_BOOL equal = os::VARIANT_FALSE;
    const HRESULT hr = m_node->Equals(v, &equal);
    os::VariantClear(&v);
    return SUCCEEDED(hr) && equal == os::VARIANT_TRUE;
}

bool CDataObjectRef::HasChild(const char* key) const {
    return m_node && key && m_node->HasChild(key) == S_OK;
}

HRESULT CDataObjectRef::SetOption(int32_t option, bool on) {
    if (!m_node) return E_POINTER;
    return m_node->SetOption(option, on ? os::VARIANT_TRUE : os::VARIANT_FALSE);
}

bool CDataObjectRef::SetFormat(uint8_t format) {
    return m_node && m_node->SetFormat(format) == S_OK;
}

HRESULT CDataObjectRef::SetValue(const CDataObjectRef& source) {
    if (!m_node || !source.m_node) return E_POINTER;
    os::VARIANT v = DispatchVariant(source.m_node.Get());
    const HRESULT hr = m_node->SetValue(v);
    os::VariantClear(&v);
    return hr;
}

HRESULT CDataObjectRef::SetValueFromVariant(const os::VARIANT& value) {
    if (!m_node) return E_POINTER;
    os::ScopedVariant copy;
    const HRESULT copied = os::VariantCopy(copy.get(), &value);
    if (FAILED(copied)) {
        copy.get()->vt = os::VT_ERROR;
        copy.get()->scode = copied;
    }
    // The local copy keeps ownership of its contents and is cleared on return.
    return m_node->SetValue(copy.value());
}

HRESULT CDataObjectRef::SetString(std::u16string_view text) {
    if (!m_node) return E_POINTER;
    os::BSTR value = os::SysAllocString(text);
    if (!value) return E_OUTOFMEMORY;
    const HRESULT hr = m_node->SetString(value);
    os::SysFreeString(value);
    return hr;
}

CDataObjectRef CDataObjectRef::GetChild(const char* key) const {
    if (!m_node || !key) return CDataObjectRef();
    os::ScopedVariant answer;
    if (FAILED(m_node->GetChild(key, answer.get()))) return CDataObjectRef();
    // FromDispatch takes a reference of its own before answer goes out of scope and drops the
    // variant's.
    if (answer.value().vt == os::VT_DISPATCH) return FromDispatch(answer.value().pdispVal);
    return CreateFromVariant(answer.value());
}

CDataObjectRef CDataObjectRef::GetChildByString(const std::string& key) const {
    // c_str() would end at the NUL, so "a\0b" would reach the child named "a".
    if (key.find('\0') != std::string::npos) return CDataObjectRef();
    return GetChild(key.c_str());
}

os::VARIANT CDataObjectRef::ToVariant() const { return DispatchVariant(m_node.Get()); }

uint32_t CDataObjectRef::LoadFromBytes(const uint8_t* bytes, const uint32_t* pCount) {
    if (!m_node || !bytes || !pCount) return static_cast<uint32_t>(E_POINTER);
    // The node's method takes a writable count; a local copy keeps the caller's value unchanged.
    uint32_t count = *pCount;
    os::SetLastError(0);
    const HRESULT hr = m_node->LoadFromBytes(bytes, &count);
    return SUCCEEDED(hr) ? 0 : ErrorOf(hr);
}

void CDataObjectRef::SaveToBytes(std::string* out, uint32_t* pError) const {
    out->clear();
    // Stays the answer when there is no node or it has no stream interface, as the block below is
    // then skipped.
    uint32_t error = zk::win32::kBadPathArgument;
    os::ComPtr<IDataNodeStream> stream;
    if (m_node && SUCCEEDED(m_node.As(&stream)) && stream) {
        os::SAFEARRAY* array = nullptr;
        os::SetLastError(0);
        const HRESULT hr = stream->SaveToSafeArray(&array);
        if (FAILED(hr) || !array) {
            // Success without an array counts as a failure too, and E_UNEXPECTED stands in for the
            // HRESULT unless a last error was set.
            error = ErrorOf(FAILED(hr) ? hr : E_UNEXPECTED);
        } else {
            out->assign(static_cast<const char*>(array->pvData), array->rgsabound[0].cElements);
            error = 0;
        }
        // Reached on both branches, so an array handed back along with a failure is released as
        // well.
        os::SafeArrayDestroy(array);
    }
    if (pError) *pError = error;
}

}  // namespace ZkTorvane
