// Test-only doubles of the task objects: family interfaces with the families'
// ids and task and extra objects on the real QueryInterface tables, every
// operation a stub. Header-only, so it stays out of the task library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/Com.h"
#include "task/TaskInternalsTestSupport.h"
#include "task/model/TaskInterfaceMaps.h"

namespace ZkTorvane {

// Family interfaces of the doubles, with the families' own ids. They repeat the
// common script operations as the real ones do; their own operations don't
// matter to the tables.
struct IDoubleP2spTask : ITaskScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("9172A885-830A-4B15-9EEC-54705FEC66DE");
};
struct IDoubleP2spTaskUrl : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("50E96AE8-5362-464D-A928-164FFC418E24");
};
struct IDoubleBtTask : ITaskScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("B00A9346-9011-4CB7-B7EF-46C5D781EEE9");
};
struct IDoubleP2spTaskExtra : ITaskExtraScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("734E7B8E-5AE4-43F9-A5EC-244FAE600D30");
};
struct IDoubleP2spTaskResourceHub : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("6368BE9B-02FE-4AE8-B3C8-B753539BEC41");
};
constexpr uint32_t kTaskOwnerId = 1;
constexpr uint32_t kExtraOwnerId = 2;

// A task object on the task table, every operation a stub. The owner id tells
// whose ITaskOwner answered.
template <class... Family>
class CDoubleTask : public Family...,
                    public ITaskOwner,
                    public ITaskAux,
                    public CTaskInternalStubs {
public:
    using Interfaces = TaskInterfaceMap<Family...>;

    HRESULT GetBasic(ITaskBasic**) override { return E_NOTIMPL; }
    HRESULT GetExtra(ITaskExtra**) override { return E_NOTIMPL; }
    HRESULT GetStatusDetail(ITaskStatusDetail**) override { return E_NOTIMPL; }
    HRESULT Commit() override { return E_NOTIMPL; }
    HRESULT IsCommited() override { return E_NOTIMPL; }
    HRESULT GetSavePath(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT SetSavePath(os::BSTR) override { return E_NOTIMPL; }
    HRESULT GetName(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT SetDescription(os::BSTR) override { return E_NOTIMPL; }
    HRESULT GetDescription(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT SetCacheLockLevel(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetCacheLockLevel(uint32_t*) override { return E_NOTIMPL; }
    HRESULT IsContinuable() override { return E_NOTIMPL; }
    HRESULT GetCreationTime(uint64_t*) override { return E_NOTIMPL; }
    HRESULT GetCompletionTime(uint64_t*) override { return E_NOTIMPL; }
    HRESULT GetRemovingToRecycleTime(uint64_t*) override { return E_NOTIMPL; }
    HRESULT SetFileSafetyFlag(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetFileSafetyFlag(uint32_t*) override { return E_NOTIMPL; }
    HRESULT Rename(os::BSTR) override { return E_NOTIMPL; }

    HRESULT SetOwnerProductId(uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT GetOwnerProductId(uint32_t* pId) override {
        *pId = kTaskOwnerId;
        return S_OK;
    }
    HRESULT IsOwnerBackground() override { return S_FALSE; }

    HRESULT GetEngineTaskId(int32_t*) override { return E_NOTIMPL; }

protected:
    ~CDoubleTask() = default;
};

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

    HRESULT GetTask(ITask**) override { return E_NOTIMPL; }
    HRESULT SetProxy(uint32_t, IProxyInfo*) override { return E_NOTIMPL; }
    HRESULT GetProxy(uint32_t, IProxyInfo**) override { return E_NOTIMPL; }
    HRESULT SetSpecialType(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetSpecialType(uint32_t*) override { return E_NOTIMPL; }
    HRESULT RequestPlayDispatchSupportedAsync(os::IUnknown*, uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT IsPlayDispatchSupported() override { return E_NOTIMPL; }
    HRESULT SetPlayDispatch(bool) override { return E_NOTIMPL; }
    HRESULT IsPlayDispatch() override { return E_NOTIMPL; }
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
    CTaskChannelInfo* CreateChannelInfo() override { return nullptr; }
    HRESULT SetOptionBit(uint32_t, bool) override { return E_NOTIMPL; }
    void RefreshFileChannels() override {}
    void OnEngineTaskStopping() override {}
    void OnEngineTaskStopped() override {}
    void OnEngineTaskDeleting() override {}
    void OnEngineTaskDeleted() override {}
    int NeedsGzipDecode() override { return 0; }
    HRESULT StartGzipDecode() override { return E_NOTIMPL; }
    void ResetForRedownload() override {}
    CTaskExtraRecord* GetExtraRecord() override { return nullptr; }
    HRESULT CreateCopy(ITaskExtra**) override { return E_NOTIMPL; }
    HRESULT ApplyResourceSearchSwitch(int32_t, uint32_t, uint32_t) override { return E_NOTIMPL; }
    void OnResourceSizeKnown(std::vector<TaskByteRange>*) override {}
    HRESULT RefreshChannelDetails(int, CTaskResultInfoProcesser*) override { return E_NOTIMPL; }

    HRESULT SetForbidden(bool) override { return E_NOTIMPL; }
    HRESULT IsForbidden() override { return E_NOTIMPL; }
    HRESULT SetSocketConnectInfo(const te_socket_connect_record*, const uint8_t*,
                                 uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT GetSocketConnectInfo(te_socket_connect_record*, uint8_t**, uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT ReleaseSocketConnectInfo(uint8_t*) override { return E_NOTIMPL; }
    HRESULT SetCreationRequestType(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetCreationRequestType(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetAdditionalFlag(uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT IsAdditionalFlagOn(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetDownloadFileList(os::BSTR**, uint32_t*) override { return E_NOTIMPL; }
    HRESULT ReleaseDownloadFileList(os::BSTR*, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetOwnerProductId(uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT GetOwnerProductId(uint32_t* pId) override {
        *pId = kExtraOwnerId;
        return S_OK;
    }
    HRESULT IsOwnerBackground() override { return S_FALSE; }
    HRESULT GetCdnSaveModeInfo(uint32_t*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetUserData(const os::GUID*, os::BSTR, const os::VARIANT*) override {
        return E_NOTIMPL;
    }
    HRESULT GetUserData(const os::GUID*, os::BSTR, os::VARIANT*) override { return E_NOTIMPL; }
    HRESULT ForbidResourceSearchSource(uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT GetLastStatusChangeTime(uint64_t*) override { return E_NOTIMPL; }
    HRESULT IsPropertyVerify(uint32_t, uint32_t) override { return E_NOTIMPL; }

protected:
    ~CDoubleExtraOn() = default;
};

template <class... Family>
using CDoubleExtra = CDoubleExtraOn<ITaskExtra, Family...>;

using CDoubleP2spTask = CDoubleTask<IDoubleP2spTask, IDoubleP2spTaskUrl>;
using CDoubleBtTask = CDoubleTask<IDoubleBtTask>;
using CDoubleP2spExtra = CDoubleExtra<IDoubleP2spTaskExtra, IDoubleP2spTaskResourceHub>;

// The count an object has, read by adding and dropping one reference.
inline uint32_t RefCount(os::IUnknown* p) {
    p->AddRef();
    return p->Release();
}

struct QueryCase {
    const char* name;
    os::IID iid;
    void* expected;  // null: E_NOINTERFACE
};

// Each id answers its interface with a reference (or E_NOINTERFACE and null),
// and every reference is given back.
inline void ExpectQueryTable(os::IUnknown* object, const std::vector<QueryCase>& cases) {
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        void* p = &p;
        HRESULT hr = object->QueryInterface(c.iid, &p);
        EXPECT_EQ(hr, c.expected ? S_OK : E_NOINTERFACE);
        EXPECT_EQ(p, c.expected);
        EXPECT_EQ(RefCount(object), c.expected ? 2u : 1u);
        if (p) static_cast<os::IUnknown*>(p)->Release();
    }
    EXPECT_EQ(RefCount(object), 1u);
}

}  // namespace ZkTorvane
