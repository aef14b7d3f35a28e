// An object that is only an identity: it answers no interface and counts its
// references without ever deleting itself, for a test or benchmark that holds
// it by value and hands it out as a kernel, view or category. Header-only.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace zk::testing {

class CCountedUnknown final : public os::IUnknown {
public:
    HRESULT QueryInterface(const os::IID&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override { return --m_refs; }

private:
    uint32_t m_refs = 1;
};

}  // namespace zk::testing
