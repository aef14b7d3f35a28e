// CViewLoadTaskForwarder: hands a view's task load, reported as a task
// manager's load (ILoadTaskCallback), on to the view's caller
// (ICategoryViewLoadTaskCallback), call for call. Interface thread.
#pragma once

#include <cstdint>

#include "category/CategoryInterfaces.h"
#include "platform/com/Com.h"
#include "task/load/LoadTaskCallback.h"

namespace ZkTorvane {

class CViewLoadTaskForwarder : public ILoadTaskCallback {
public:
    using Interfaces = os::InterfaceMap<ILoadTaskCallback>;

    explicit CViewLoadTaskForwarder(os::ComPtr<ICategoryViewLoadTaskCallback> target)
        : m_target(std::move(target)) {}

    HRESULT ItemLoaded(os::IUnknown* source, uint32_t cookie, ITask* task) override {
        return m_target->ItemLoaded(source, cookie, task);
    }
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override {
        return m_target->Complete(source, result, cookie);
    }

protected:
    ~CViewLoadTaskForwarder() = default;

private:
    const os::ComPtr<ICategoryViewLoadTaskCallback> m_target;
};

}  // namespace ZkTorvane
