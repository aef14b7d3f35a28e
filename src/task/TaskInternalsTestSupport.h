// CTaskInternalStubs: ITask with its reserved slots answering E_FAIL and every
// internal operation a stub that does nothing (answers 0, null or E_NOTIMPL),
// for doubles that give only the script operations; CDoubleExtraOn, an extra
// on the extra table with every operation a stub. No test framework, so the
// script layer's fuzz doubles derive from them too. Interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "task/model/Task.h"
#include "task/model/TaskAdditionalFlag.h"
#include "task/model/TaskExtraInterfaces.h"
#include "task/model/TaskForbidden.h"
#include "task/model/TaskInterfaceMaps.h"
#include "task/model/TaskOwner.h"
#include "task/model/TaskResourceSearch.h"
#include "task/model/TaskSocketConnectInfo.h"
#include "task/model/TaskUserData.h"

namespace ZkTorvane {

// Lets a test double be a complete ITask while writing only the operations its test is about. A
// derived class overrides what it needs, and a call that reaches a stub changes nothing and
// answers a fixed value. Out parameters are left unwritten, so a caller must initialise them and
// look at the result before using them. The extra template below does the same job for the other
// half of a task, with its owner id as the one value it really delivers.
class CTaskInternalStubs : public ITask {
public:
    // E_FAIL sets the reserved slots apart from the ordinary stubs, which answer E_NOTIMPL.
    HRESULT Reserved1(uintptr_t, uintptr_t, uintptr_t) override { return E_FAIL; }
    HRESULT Reserved2(uintptr_t, uintptr_t) override { return E_FAIL; }
    HRESULT Reserved3(uintptr_t, uintptr_t, uintptr_t) override { return E_FAIL; }
    HRESULT Reserved4(uintptr_t) override { return E_FAIL; }
    // The tick is not written, so the caller's variable keeps what it held.
    int RefreshTaskDetailStatus(int, uint32_t*) override { return 0; }
    HRESULT CreateEngineTask(int32_t*) override { return E_NOTIMPL; }
    HRESULT CreateExtra() override { return E_NOTIMPL; }
    HRESULT CreateSaveCommand() override { return E_NOTIMPL; }
    void ResetTransferSizes() override {}
    void OnEngineTaskStarted() override {}
    void RecoverEngineTask() override {}
    void DeleteDataFiles() override {}
    // 0 is a plain no: a double does not ask for the block refresh to be left out.
    int SkipsBlockRefresh() override { return 0; }
    void ResetStatistics() override {}
    void SyncStatusDetailFlags() override {}
    // Code under test that reads the record needs a double that overrides this, since there is
    // none behind the stub.
    CTaskRecord* GetTaskRecord() override { return nullptr; }
    HRESULT CreateCopy(ITask**) override { return E_NOTIMPL; }
    HRESULT EnsureEngineTask(int32_t*) override { return E_NOTIMPL; }
    void NotifyEngineTaskStarted() override {}
    void OnEngineTaskStopping() override {}
    void OnEngineTaskStopped() override {}
    void OnEngineTaskDeleting() override {}
    void OnEngineTaskDeleted() override {}
    HRESULT NotifyHubMoved(const std::u16string&, const std::u16string&) override {
        return E_NOTIMPL;
    }
    void OnSucceeded() override {}
    void PollFileOperatorResources() override {}

protected:
    // Protected and not virtual, so nothing can delete a double through this type; its lifetime is
    // the concern of the concrete class.
    ~CTaskInternalStubs() = default;
};

// The owner id the extra doubles answer, to tell whose ITaskOwner answered.
constexpr uint32_t kExtraOwnerId = 2;

// An extra on the extra table, every operation a stub. Base is ITaskExtra or an
// interface derived from it.
template <class Base, class... Family>
class CDoubleExtraOn : public Family...,
                       public ITaskForbidden,
                       public ITaskSocketConnectInfo,
                       public ITaskAdditionalFlag,
                       public ITaskOwner,
                       public ITaskUserData,
                       public ITaskResourceSearch,
                       public Base {
public:
    using Interfaces = TaskExtraInterfaceMap<Family...>;

    // The stubs cover ITaskExtra and the six side interfaces. Operations that a richer Base adds
    // are left to the derived class, as CFakeExtra does for SetTask and Duplicate over
    // ITaskExtraCore.
    HRESULT GetTask(ITask**) override { return E_NOTIMPL; }
    HRESULT SetProxy(uint32_t, IProxyInfo*) override { return E_NOTIMPL; }
    HRESULT GetProxy(uint32_t, IProxyInfo**) override { return E_NOTIMPL; }
    HRESULT SetSpecialType(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetSpecialType(uint32_t*) override { return E_NOTIMPL; }
    HRESULT RequestPlayDispatchSupportedAsync(os::IUnknown*, uint32_t) override {
        return E_NOTIMPL;
    }
    // E_NOTIMPL is a failure code, so this query answers neither yes (S_OK) nor no (S_FALSE), and
    // a caller testing for S_OK takes it as no. The other yes-or-no queries that answer E_NOTIMPL
    // behave alike.
    HRESULT IsPlayDispatchSupported() override { return E_NOTIMPL; }
    HRESULT SetPlayDispatch(bool) override { return E_NOTIMPL; }
    HRESULT IsPlayDispatch() override { return E_NOTIMPL; }
    // The callback is not kept and will not be called, so a test must not wait for it after this
    // answer.
    HRESULT RequestFailureErrorCodeAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetFailureErrorCode(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetTemporary(bool) override { return E_NOTIMPL; }
    HRESULT IsTemporary() override { return E_NOTIMPL; }
    HRESULT SetOpenOnComplete(bool) override { return E_NOTIMPL; }
    HRESULT IsOpenOnComplete() override { return E_NOTIMPL; }
    HRESULT GetPreviousStatus(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetDuplicatedSourceTask(ITaskBasic**) override { return E_NOTIMPL; }
    HRESULT GetChannelInfo(ITaskChannelInfo**) override { return E_NOTIMPL; }
    HRESULT TrackChannelInfo(bool) override { return E_NOTIMPL; }
    HRESULT IsChannelInfoTracked() override { return E_NOTIMPL; }
    HRESULT Accelerate(os::BSTR) override { return E_NOTIMPL; }
    HRESULT RequestAccelerationSupportedAsync(os::IUnknown*, uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT IsAccelerationSupported() override { return E_NOTIMPL; }
    HRESULT SetVipResourceEnableNecessary(bool) override { return E_NOTIMPL; }
    HRESULT IsVipResourceEnableNecessary() override { return E_NOTIMPL; }
    HRESULT SetConsumedVipSize(uint64_t) override { return E_NOTIMPL; }
    HRESULT GetConsumedVipSize(uint64_t*) override { return E_NOTIMPL; }
    HRESULT ApplySettingsToEngine() override { return E_NOTIMPL; }
    void OnEngineTaskStarted() override {}
    // There is no channel info to give, so a caller has to check for null.
    CTaskChannelInfo* CreateChannelInfo() override { return nullptr; }
    HRESULT SetOptionBit(uint32_t, bool) override { return E_NOTIMPL; }
    void RefreshFileChannels() override {}
    void OnEngineTaskStopping() override {}
    void OnEngineTaskStopped() override {}
    void OnEngineTaskDeleting() override {}
    void OnEngineTaskDeleted() override {}
    // This answers no, in keeping with StartGzipDecode, which could not start one.
    int NeedsGzipDecode() override { return 0; }
    HRESULT StartGzipDecode() override { return E_NOTIMPL; }
    void ResetForRedownload() override {}
    // A double whose record is to be read must override this, as CFakeExtra does with its own
    // record.
    CTaskExtraRecord* GetExtraRecord() override { return nullptr; }
    HRESULT CreateCopy(ITaskExtra**) override { return E_NOTIMPL; }
    HRESULT ApplyResourceSearchSwitch(int32_t, uint32_t, uint32_t) override { return E_NOTIMPL; }
    // The range list is left as the caller passed it, neither filled nor emptied.
    void OnResourceSizeKnown(std::vector<TaskByteRange>*) override {}
    HRESULT RefreshChannelDetails(int, CTaskResultInfoProcesser*) override { return E_NOTIMPL; }

    HRESULT SetForbidden(bool) override { return E_NOTIMPL; }
    HRESULT IsForbidden() override { return E_NOTIMPL; }
    HRESULT SetSocketConnectInfo(const te_socket_connect_record*, const uint8_t*,
                                 uint32_t) override {
        return E_NOTIMPL;
    }
    // No buffer is handed out, so after this failure there is nothing for ReleaseSocketConnectInfo
    // to free.
    HRESULT GetSocketConnectInfo(te_socket_connect_record*, uint8_t**, uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT ReleaseSocketConnectInfo(uint8_t*) override { return E_NOTIMPL; }
    HRESULT SetCreationRequestType(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetCreationRequestType(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetAdditionalFlag(uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT IsAdditionalFlagOn(uint32_t) override { return E_NOTIMPL; }
    // The list and its count stay unwritten, so the caller must not walk them or pass them to
    // ReleaseDownloadFileList.
    HRESULT GetDownloadFileList(os::BSTR**, uint32_t*) override { return E_NOTIMPL; }
    HRESULT ReleaseDownloadFileList(os::BSTR*, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetOwnerProductId(uint32_t, bool) override { return E_NOTIMPL; }
    // The answer is fixed at 2, and SetOwnerProductId does not change it. A test that asks a task
    // for its owner can thus tell that the extra's ITaskOwner replied. pId must not be null.
    HRESULT GetOwnerProductId(uint32_t* pId) override {
        *pId = kExtraOwnerId;
        return S_OK;
    }
    // S_FALSE is a success code, so SUCCEEDED is true for this no; compare with S_OK to read it.
    HRESULT IsOwnerBackground() override { return S_FALSE; }
    HRESULT GetCdnSaveModeInfo(uint32_t*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetUserData(const os::GUID*, os::BSTR, const os::VARIANT*) override {
        return E_NOTIMPL;
    }
    // The VARIANT is not touched, so the caller must have initialised it before clearing it.
    HRESULT GetUserData(const os::GUID*, os::BSTR, os::VARIANT*) override { return E_NOTIMPL; }
    HRESULT ForbidResourceSearchSource(uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT GetLastStatusChangeTime(uint64_t*) override { return E_NOTIMPL; }
    HRESULT IsPropertyVerify(uint32_t, uint32_t) override { return E_NOTIMPL; }

protected:
    // Protected as in CTaskInternalStubs, for the same reason: a double is not destroyed through
    // this base.
    ~CDoubleExtraOn() = default;
};

// Shorthand for doubles that need nothing beyond ITaskExtra; one over a derived interface names
// CDoubleExtraOn and its Base directly.
template <class... Family>
using CDoubleExtra = CDoubleExtraOn<ITaskExtra, Family...>;

}  // namespace ZkTorvane
