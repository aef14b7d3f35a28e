// The heap object a holder-form script value owns: one reference to a kernel
// object, released when the value is collected. Interface thread, asserted.
#pragma once

#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

// The holder form's heap object: the reference, released by the destructor.
class CScriptObjectHolder {
public:
    explicit CScriptObjectHolder(os::IUnknown* object) : m_object(object) {}
    CScriptObjectHolder(const CScriptObjectHolder&) = delete;
    CScriptObjectHolder& operator=(const CScriptObjectHolder&) = delete;
    virtual ~CScriptObjectHolder() { ZK_ASSERT_THREAD(m_thread); }

    os::IUnknown* Get() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_object.Get();
    }

private:
    os::ComPtr<os::IUnknown> m_object;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
