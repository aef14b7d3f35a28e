// ITaskExtra: the on-demand part of a task (load level 2) that holds its
// engine-facing settings, failure code, proxies and channel accounting. Every
// family's extra (CBtTaskExtra, CEmuleTaskExtra, CP2spTaskExtra on CTaskExtra)
// answers it; the first family interface repeats the script operations through
// ITaskExtraScriptOperations. Interface thread; the task keeper of the task
// manager ends the object's life.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct ITask;
struct ITaskBasic;
struct ITaskChannelInfo;
struct IProxyInfo;
class CTaskChannelInfo;
class CTaskResultInfoProcesser;
struct CTaskExtraRecord;

// A byte range [begin, end) of a task's data.
struct TaskByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

// The script operations of ITaskExtra, in slot order. No interface id: it only
// lets ITaskExtra and the first family interface share one declaration. Out
// pointers are non-null and, for objects, point to null on entry (E_INVALIDARG
// otherwise); Is... answer S_OK or S_FALSE; callbacks are queried for the
// operation's completion interface and dropped when they lack it. Interface thread.
struct ITaskExtraScriptOperations : os::IUnknown {
    // *ppTask = the owning task with a reference; E_FAIL without one.
    virtual HRESULT GetTask(ITask** ppTask) = 0;
    // Gives every protocol kind whose bit is set in mask (bits 0-9) the proxy;
    // null clears them. E_ACCESSDENIED, nothing changed, when the stored
    // proxies did not open at load (a damaged sealed value): they stay stored.
    virtual HRESULT SetProxy(uint32_t mask, IProxyInfo* proxy) = 0;
    // *ppProxy = the proxy of the lowest kind set in mask, with a reference.
    // E_INVALIDARG for a mask outside 1 to 1023; E_FAIL (null) when that kind
    // has none; E_ACCESSDENIED (null) when the stored proxies did not open.
    virtual HRESULT GetProxy(uint32_t mask, IProxyInfo** ppProxy) = 0;
    virtual HRESULT SetSpecialType(uint32_t type) = 0;
    virtual HRESULT GetSpecialType(uint32_t* pType) = 0;
    // Asks the engine whether the play-dispatch strategy is supported.
    virtual HRESULT RequestPlayDispatchSupportedAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // S_OK supported, S_FALSE not supported, E_FAIL not answered yet.
    virtual HRESULT IsPlayDispatchSupported() = 0;
    // kNoEngineTaskForOperation when the task has no engine task and its status forbids it.
    virtual HRESULT SetPlayDispatch(bool on) = 0;
    virtual HRESULT IsPlayDispatch() = 0;
    // Asks the engine for the detailed failure code.
    virtual HRESULT RequestFailureErrorCodeAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT GetFailureErrorCode(uint32_t* pCode) = 0;
    // kTemporaryFixed when the committed task may not change it.
    virtual HRESULT SetTemporary(bool on) = 0;
    virtual HRESULT IsTemporary() = 0;
    virtual HRESULT SetOpenOnComplete(bool on) = 0;
    virtual HRESULT IsOpenOnComplete() = 0;
    // *pStatus = the TaskStatus before the last change.
    virtual HRESULT GetPreviousStatus(uint32_t* pStatus) = 0;
    // *ppBasic = the TaskBasic of the task this one was duplicated from, with a
    // reference; S_FALSE and null when it is no duplicate or the task keeper no
    // longer holds the source.
    virtual HRESULT GetDuplicatedSourceTask(ITaskBasic** ppBasic) = 0;
    // *ppInfo = the channel information (created on first use) with a reference.
    virtual HRESULT GetChannelInfo(ITaskChannelInfo** ppInfo) = 0;
    virtual HRESULT TrackChannelInfo(bool on) = 0;
    virtual HRESULT IsChannelInfoTracked() = 0;
    // Stores the acceleration token (null as empty) and applies it; always S_OK.
    virtual HRESULT Accelerate(os::BSTR token) = 0;
    // Tells the callback's IAccelerationSupportedCallback (extra, what
    // IsAccelerationSupported answers, cookie) before returning; S_OK.
    virtual HRESULT RequestAccelerationSupportedAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // Always S_OK.
    virtual HRESULT IsAccelerationSupported() = 0;
    virtual HRESULT SetVipResourceEnableNecessary(bool on) = 0;
    virtual HRESULT IsVipResourceEnableNecessary() = 0;
    virtual HRESULT SetConsumedVipSize(uint64_t size) = 0;
    virtual HRESULT GetConsumedVipSize(uint64_t* pSize) = 0;

protected:
    ~ITaskExtraScriptOperations() = default;
};

struct ITaskExtra : ITaskExtraScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("2D744E1F-E2FA-4CC5-9F05-240953BF967F");

    // Internal operations. "Family" marks a body each family gives; "common" one
    // the common layer gives. Interface thread.

    // Family on the common part: gives a new engine task every stored setting.
    virtual HRESULT ApplySettingsToEngine() = 0;
    // Common: nothing.
    virtual void OnEngineTaskStarted() = 0;
    // Family: the family's channel information, created on first use; no new
    // reference (the extra keeps it).
    virtual CTaskChannelInfo* CreateChannelInfo() = 0;
    // Common: sets or clears engine option bit 0, 1 or 2 (BitTorrent: of every file).
    virtual HRESULT SetOptionBit(uint32_t bit, bool on) = 0;
    // Family: per-file channel refresh after a block merge (BitTorrent).
    virtual void RefreshFileChannels() = 0;
    // Common: nothing.
    virtual void OnEngineTaskStopping() = 0;
    // Family: its own work, CTaskExtra::ResetChannelSamplers among it.
    virtual void OnEngineTaskStopped() = 0;
    // Common: nothing.
    virtual void OnEngineTaskDeleting() = 0;
    // Family: its own work.
    virtual void OnEngineTaskDeleted() = 0;
    // Family: non-zero while the downloaded file must be gzip-decoded (P2SP).
    virtual int NeedsGzipDecode() = 0;
    // Family: starts that decode; the families that never need one raise the
    // consistency failure.
    virtual HRESULT StartGzipDecode() = 0;
    // Family on CTaskExtra::ResetStatistics: forgets every statistic.
    virtual void ResetForRedownload() = 0;
    // Family: the embedded extra record (its family part follows the common part).
    virtual CTaskExtraRecord* GetExtraRecord() = 0;
    // Family: *ppCopy = a new extra of the family with one reference (for the duplicate).
    virtual HRESULT CreateCopy(ITaskExtra** ppCopy) = 0;
    // Family: switches one kind of resource search in the engine (value 0 switches it on).
    virtual HRESULT ApplyResourceSearchSwitch(int32_t engineTaskId, uint32_t kind,
                                              uint32_t value) = 0;
    // Family: appends the task's complete byte ranges (the whole file, or per file
    // for BitTorrent) to *pRanges.
    virtual void OnResourceSizeKnown(std::vector<TaskByteRange>* pRanges) = 0;
    // Family: refreshes the tracked channel details, from the engine's answer when
    // one is given (may be null); full also stores the byte counts.
    virtual HRESULT RefreshChannelDetails(int full, CTaskResultInfoProcesser* processor) = 0;

protected:
    ~ITaskExtra() = default;
};

// The extra's callback for its proxy list: not an interface object and not
// answered by QueryInterface. Interface thread.
class ITaskExtraCallback {
public:
    // The task's engine task id, NoEngineTask (-12) without a task.
    virtual int32_t GetEngineTaskId() = 0;

protected:
    ~ITaskExtraCallback() = default;
};

}  // namespace ZkTorvane
