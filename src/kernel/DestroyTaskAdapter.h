// CDestroyTaskAdapter: the one-task form of DestroyTaskAsync over the list
// form. It hears the list form's reports and completes the caller's
// IDestroyOneTaskCallback with the result of the one task, not the batch's.
// Made per call with a callback; the deletion holds it. Interface thread.
#pragma once

#include <cstdint>

#include "kernel/TaskMgrInterfaces.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

class CDestroyTaskAdapter : public IDestroyTaskCallback {
public:
    using Interfaces = os::InterfaceMap<IDestroyTaskCallback>;

    // A callback without IDestroyOneTaskCallback is never called.
    explicit CDestroyTaskAdapter(os::IUnknown* callback) {
        if (callback)
            (void)callback->QueryInterface(IDestroyOneTaskCallback::kIid, m_inner.PutVoid());
    }

    HRESULT ItemDestroyed(os::IUnknown*, ITaskBasic*, HRESULT result, uint32_t) override {
        m_itemResult = result;
        return S_OK;
    }
    HRESULT Complete(os::IUnknown* source, HRESULT, uint32_t cookie) override {
        if (m_inner) (void)m_inner->Complete(source, m_itemResult, cookie);
        return S_OK;
    }

protected:
    ~CDestroyTaskAdapter() = default;

private:
    os::ComPtr<IDestroyOneTaskCallback> m_inner;
    HRESULT m_itemResult = S_OK;
};

}  // namespace ZkTorvane
