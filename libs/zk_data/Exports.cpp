// The library's one export: the class factory of the data node.
#include "DataNode.h"

namespace zk_data {
namespace {

// The node keeps its constructor protected, so callers outside the library reach one through this
// factory; it holds no state between calls.
class CDataNodeFactory : public os::IClassFactory {
public:
    using Interfaces = os::InterfaceMap<os::IClassFactory>;

    HRESULT CreateInstance(os::IUnknown* outer, const os::IID& iid, void** ppv) override {
        if (!ppv) return os::E_POINTER;
        *ppv = nullptr;
        if (outer) return os::CLASS_E_NOAGGREGATION;
        // The local reference owns the new node until return. If QueryInterface refuses the asked
        // interface, that reference is the last one and the node goes with it.
        os::ComPtr<CDataNode> node = CDataNode::Create();
        if (!node) return os::E_OUTOFMEMORY;
        // QueryInterface is inherited through several interfaces, so the cast names one path.
        return static_cast<IDataNode*>(node.Get())->QueryInterface(iid, ppv);
    }
    HRESULT LockServer(bool) override { return os::S_OK; }

protected:
    virtual ~CDataNodeFactory() = default;
};

}  // namespace
}  // namespace zk_data

extern "C" __attribute__((visibility("default"))) os::HRESULT DllGetClassObject(
    const os::CLSID* clsid, const os::IID* iid, void** ppv) {
    if (!clsid || !iid || !ppv) return os::E_POINTER;
    *ppv = nullptr;
    if (!(*clsid == zk_data::kDataNodeClsid)) return os::CLASS_E_CLASSNOTAVAILABLE;
    os::ComPtr<zk_data::CDataNodeFactory> factory =
        os::ComObject<zk_data::CDataNodeFactory>::Create();
    // *ppv is already null here, so a failure leaves no stale pointer behind.
    if (!factory) return os::E_OUTOFMEMORY;
    return factory->QueryInterface(*iid, ppv);
}
