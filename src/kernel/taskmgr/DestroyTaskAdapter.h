// CDestroyTaskAdapter: the one-task form of DestroyTaskAsync over the list
// form. It hears the list form's reports and calls the caller's object's one
// operation, Complete, with the result of the one task, not the batch's.
// Made per call with a callback; the deletion holds it. Interface thread.
#pragma once

#include <cstdint>

#include "kernel/TaskMgrInterfaces.h"
#include "kernel/taskmgr/SingleFormCallback.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

class CDestroyTaskAdapter : public IDestroyTaskCallback {
public:
    using Interfaces = os::InterfaceMap<IDestroyTaskCallback>;

    // callback: the caller's object, called as IDestroyOneTaskCallback whatever
    // ids it answers.
    explicit CDestroyTaskAdapter(os::IUnknown* callback) : m_caller(callback) {}

    HRESULT ItemDestroyed(os::IUnknown*, ITaskBasic*, HRESULT result, uint32_t) override {
        m_itemResult = result;
        return S_OK;
    }
    HRESULT Complete(os::IUnknown* source, HRESULT, uint32_t cookie) override {
        (void)m_caller.Call(&IDestroyOneTaskCallback::Complete, source, m_itemResult, cookie);
        return S_OK;
    }

protected:
    ~CDestroyTaskAdapter() = default;

private:
    CSingleFormCallback<IDestroyOneTaskCallback> m_caller;
    HRESULT m_itemResult = S_OK;
};

}  // namespace ZkTorvane
