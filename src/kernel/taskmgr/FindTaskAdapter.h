// CFindTaskAdapter: the one-key form of FindTaskAsync over the list form. It
// hears the list form's reports and calls the caller's object's two
// operations: ItemFound without the key, and Complete unchanged. Made per call,
// also without a callback; the search holds it. Interface thread.
#pragma once

#include <cstdint>

#include "kernel/TaskMgrInterfaces.h"
#include "kernel/taskmgr/SingleFormCallback.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

class CFindTaskAdapter : public IFindTaskCallback {
public:
    using Interfaces = os::InterfaceMap<IFindTaskCallback>;

    // callback: the caller's object (or null), called as IFindOneTaskCallback
    // whatever ids it answers.
    explicit CFindTaskAdapter(os::IUnknown* callback) : m_caller(callback) {}

    HRESULT ItemFound(os::IUnknown* source, uint32_t cookie, ITask* task, const char16_t*,
                      uint32_t) override {
        (void)m_caller.Call(&IFindOneTaskCallback::ItemFound, source, cookie, task);
        return S_OK;
    }
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override {
        (void)m_caller.Call(&IFindOneTaskCallback::Complete, source, result, cookie);
        return S_OK;
    }

protected:
    ~CFindTaskAdapter() = default;

private:
    CSingleFormCallback<IFindOneTaskCallback> m_caller;
};

}  // namespace ZkTorvane
