// CTorvaneSlots: the kernel object's COM faces with every slot whose operation
// is not built yet answering E_NOTIMPL, so that clients calling by slot meet a
// clear refusal, and the reserved slots answering their fixed codes without
// touching anything. The kernel object derives from it and overrides what it
// builds; a later part moves each operation it builds out of this list.
// Interface thread.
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
    HRESULT StartBatchOperationJournal() override { return E_NOTIMPL; }
    HRESULT IsBatchOperationJournalStarted() override { return E_NOTIMPL; }
    HRESULT EndBatchOperationJournal() override { return E_NOTIMPL; }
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
