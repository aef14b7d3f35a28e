// CTaskExtraT: merges a family extra interface's repeated script slots with
// CTaskExtra's bodies, so that one override serves both (the family gives the
// operations CTaskExtra leaves open). Interface thread.
#pragma once

#include "task/extra/TaskExtra.h"

namespace ZkTorvane {

// Each method here overrides the same-signature slot of a Family interface and of CTaskExtra at
// once, so a call arriving through either one runs the same body. The CTaskExtra:: qualifier makes
// the forwarded call non-virtual; without it a method would dispatch back to itself and recurse
// without end. No state is added, so a value set through the family interface is read back through
// the common one. A concrete extra derives from this class, names its interfaces as Family and
// supplies the operations CTaskExtra leaves open.
template <class... Family>
class CTaskExtraT : public Family..., public CTaskExtra {
public:
    // A slot that is overridden again in a concrete extra replaces the body for both interfaces
    // together; the two can't drift apart.
    HRESULT GetTask(ITask** p) override { return CTaskExtra::GetTask(p); }
    HRESULT SetProxy(uint32_t m, IProxyInfo* p) override { return CTaskExtra::SetProxy(m, p); }
    HRESULT GetProxy(uint32_t m, IProxyInfo** p) override { return CTaskExtra::GetProxy(m, p); }
    HRESULT SetSpecialType(uint32_t t) override { return CTaskExtra::SetSpecialType(t); }
    HRESULT GetSpecialType(uint32_t* p) override { return CTaskExtra::GetSpecialType(p); }
    HRESULT RequestPlayDispatchSupportedAsync(os::IUnknown* c, uint32_t k) override {
        return CTaskExtra::RequestPlayDispatchSupportedAsync(c, k);
    }
    HRESULT RequestFailureErrorCodeAsync(os::IUnknown* c, uint32_t k) override {
        return CTaskExtra::RequestFailureErrorCodeAsync(c, k);
    }
    HRESULT GetDuplicatedSourceTask(ITaskBasic** p) override {
        return CTaskExtra::GetDuplicatedSourceTask(p);
    }
    HRESULT GetChannelInfo(ITaskChannelInfo** p) override { return CTaskExtra::GetChannelInfo(p); }
    HRESULT IsPlayDispatchSupported() override { return CTaskExtra::IsPlayDispatchSupported(); }
    HRESULT SetPlayDispatch(bool on) override { return CTaskExtra::SetPlayDispatch(on); }
    HRESULT IsPlayDispatch() override { return CTaskExtra::IsPlayDispatch(); }
    HRESULT GetFailureErrorCode(uint32_t* p) override { return CTaskExtra::GetFailureErrorCode(p); }
    HRESULT SetTemporary(bool on) override { return CTaskExtra::SetTemporary(on); }
    HRESULT IsTemporary() override { return CTaskExtra::IsTemporary(); }
    HRESULT SetOpenOnComplete(bool on) override { return CTaskExtra::SetOpenOnComplete(on); }
    HRESULT IsOpenOnComplete() override { return CTaskExtra::IsOpenOnComplete(); }
    HRESULT GetPreviousStatus(uint32_t* p) override { return CTaskExtra::GetPreviousStatus(p); }
    HRESULT TrackChannelInfo(bool on) override { return CTaskExtra::TrackChannelInfo(on); }
    HRESULT IsChannelInfoTracked() override { return CTaskExtra::IsChannelInfoTracked(); }
    HRESULT Accelerate(os::BSTR t) override { return CTaskExtra::Accelerate(t); }
    HRESULT RequestAccelerationSupportedAsync(os::IUnknown* c, uint32_t k) override {
        return CTaskExtra::RequestAccelerationSupportedAsync(c, k);
    }
    HRESULT IsAccelerationSupported() override { return CTaskExtra::IsAccelerationSupported(); }
    HRESULT SetVipResourceEnableNecessary(bool on) override {
        return CTaskExtra::SetVipResourceEnableNecessary(on);
    }
    HRESULT IsVipResourceEnableNecessary() override {
        return CTaskExtra::IsVipResourceEnableNecessary();
    }
    HRESULT SetConsumedVipSize(uint64_t s) override { return CTaskExtra::SetConsumedVipSize(s); }
    HRESULT GetConsumedVipSize(uint64_t* p) override { return CTaskExtra::GetConsumedVipSize(p); }

protected:
    // Constructor and destructor are protected, so the class can serve only as a base. Code
    // outside the hierarchy also can't delete an extra through this type, which would bypass the
    // reference count that decides its lifetime.
    CTaskExtraT() = default;
    ~CTaskExtraT() = default;
};

}  // namespace ZkTorvane
