// CTorvaneSlots: the reserved slots of the kernel object's COM faces, each
// answering its fixed code without touching anything, so that clients calling
// by slot meet the answer they expect. The kernel object derives from it and
// builds every other operation. Interface thread.
#pragma once

#include "kernel/TorvaneInterfaces.h"

namespace ZkTorvane {

class CTorvaneSlots : public ITorvane,
                      public ITorvane2,
                      public ITorvane3,
                      public ITorvane4,
                      public ITorvane5,
                      public ITorvane6,
                      public ITorvane7,
                      public ITorvane8,
                      public ITorvane9,
                      public ITorvane10,
                      public ITorvane11,
                      public ITorvane12 {
public:
    HRESULT Reserved52(uintptr_t, uintptr_t) override { return E_NOTIMPL; }
    HRESULT Reserved84(uintptr_t, uintptr_t) override { return S_OK; }
    HRESULT Reserved85(uintptr_t) override { return S_OK; }
    HRESULT Reserved5(uintptr_t, uintptr_t, uintptr_t) override { return E_NOINTERFACE; }
    HRESULT Reserved6(uintptr_t, uintptr_t) override { return E_NOINTERFACE; }
    HRESULT Reserved8(uintptr_t, uintptr_t) override { return E_NOTIMPL; }
    HRESULT Reserved9(uintptr_t) override { return E_NOTIMPL; }
    HRESULT Reserved11(uintptr_t) override { return E_NOTIMPL; }
    HRESULT Reserved13(uintptr_t, uintptr_t, uintptr_t) override { return E_NOTIMPL; }

protected:
    CTorvaneSlots() = default;
    ~CTorvaneSlots() = default;
};

}  // namespace ZkTorvane
