// CTorvaneClassFactory: the factory of the module's one class, the kernel
// object; DllGetClassObject hands it out. Aggregation is refused. The module
// stays loaded while a factory lives or a lock is held. Interface thread.
#pragma once

#include <cstdint>

#include "kernel/torvane/ModuleObject.h"
#include "platform/com/Dispatch.h"

namespace ZkTorvane {

class CTorvaneClassFactory : public os::IClassFactory {
public:
    using Interfaces = os::InterfaceMap<os::IClassFactory>;

    // A new kernel answering iid in *ppv (null on failure); CLASS_E_NOAGGREGATION
    // with an outer object. Interface thread.
    HRESULT CreateInstance(os::IUnknown* outer, const os::IID& iid, void** ppv) override;
    // Counts locks; S_OK.
    HRESULT LockServer(bool lock) override;

    // True while a lock is held. Any thread.
    static bool IsLocked();

protected:
    ~CTorvaneClassFactory() = default;

private:
    CModuleObject m_moduleObject;
};

}  // namespace ZkTorvane
