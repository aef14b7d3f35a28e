#include "kernel/torvane/StartupCallback.h"

namespace ZkTorvane {

void CStartupCallback::Report() {
    if (m_reported) return;
    m_reported = true;
    // The caller or a listener of Initialized may drop the last other reference.
    const os::ComPtr<ITorvane> kernel(m_kernel);
    if (os::ComPtr<IKernelInitializeCallback> caller = m_caller.GetCallback())
        (void)caller->Complete(kernel.Get(), m_failure, m_caller.GetCookie());
    m_caller.Release();
    m_ended(this, FAILED(m_failure));
    // Their own boot commands never ran, and after a failed boot never complete.
    std::vector<os::ComPtr<CStartupCallback>> followers;
    followers.swap(m_followers);
    for (const os::ComPtr<CStartupCallback>& follower : followers) {
        follower->m_failure = m_failure;
        follower->Report();
    }
}

}  // namespace ZkTorvane
