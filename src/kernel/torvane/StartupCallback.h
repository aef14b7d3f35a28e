// CStartupCallback: the callback the boot command of one start-up reports to.
// It passes the end on to the caller's callback, with the failure of a start-up
// step answered after the command was queued, lets the kernel finish the
// start-up and then tells the start-ups it took over the same end. Reports
// once. It holds no reference to the kernel: the kernel holds it while its boot
// is queued, and a kernel released meanwhile must still go. Interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/command/AsyncCallbackHolder.h"
#include "kernel/TorvaneInterfaces.h"
#include "storage/StorageInterfaces.h"

namespace ZkTorvane {

class CStartupCallback : public IKernelInitializeCallback {
public:
    using Interfaces = os::InterfaceMap<IKernelInitializeCallback>;
    // The kernel's end of the start-up: the start-up that ended and whether it failed.
    using Ended = std::function<void(CStartupCallback* startup, bool failed)>;

    // REQUIRES: kernel outlives the callback's report; ended is called once,
    // after the caller heard the end. Interface thread.
    CStartupCallback(ITorvane* kernel, Ended ended) : m_kernel(kernel), m_ended(std::move(ended)) {}

    [[nodiscard]] HRESULT SetCaller(os::IUnknown* callback, uint32_t cookie) {
        return m_caller.Set(callback, nullptr, cookie);
    }
    // A step after the queueing failed with hr: the boot's end reports hr.
    void Fail(HRESULT hr) { m_failure = hr; }
    // follower was taken over by this start-up (its boot command absorbed): it hears
    // this one's end.
    void AddFollower(os::ComPtr<CStartupCallback> follower) {
        m_followers.push_back(std::move(follower));
    }
    // The start-up ends now with hr (its boot failed on the worker, or the kernel
    // shuts down before the boot's end arrived): the caller hears hr.
    void EndWith(HRESULT hr) {
        m_failure = hr;
        Report();
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        // A boot that met a lock held elsewhere ends the start-up with that code.
        if (FAILED(result)) m_failure = result;
        Report();
        return S_OK;
    }

protected:
    ~CStartupCallback() = default;

private:
    void Report();

    ITorvane* m_kernel;
    Ended m_ended;
    CAsyncCallbackHolder<IKernelInitializeCallback> m_caller;
    std::vector<os::ComPtr<CStartupCallback>> m_followers;
    HRESULT m_failure = S_OK;
    bool m_reported = false;
};

}  // namespace ZkTorvane
