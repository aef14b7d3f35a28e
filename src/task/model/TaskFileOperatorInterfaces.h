// The file operator's interfaces: play URL and VIP resources (1), added sources
// (2), the task, remote task status and CDN resources (3), the video head-first
// mode (4), member-resource details and verification information (5) and the
// download position (6). The operator (CTaskFileOperator) is the per-file control
// object of a task: the task-level one of an eD2k or P2SP task, or one per
// BitTorrent file. Out pointers are non-null, and point to null for texts and
// objects (E_INVALIDARG otherwise); Is... answer S_OK or S_FALSE. Async methods
// complete through the callback's interface of their request and answer S_FALSE
// when they completed before returning. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "task/model/VipInfoInterfaces.h"
#include "task/verify/ResourceStatusDetailInterfaces.h"
#include "task/verify/TaskVerificationInfoInterfaces.h"

namespace ZkTorvane {

struct ITaskExtra;

struct ITaskFileOperator : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("0569B618-3CEE-4CD2-BAB8-9C14C4B63F1A");

    // Asks the engine for the play port and the play id; E_FAIL without an executor.
    virtual HRESULT RequestPlayUrlAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // The URL of the engine's local play server; E_FAIL while the id or port is unknown.
    virtual HRESULT GetPlayUrl(os::BSTR* pUrl) = 0;
    // Replaces the offline server resources with this one (resource type 8); a null
    // or empty url removes them all. E_INVALIDARG, nothing changed, for a cookie
    // holding CR or LF.
    virtual HRESULT AddServerResource(const char16_t* url, const char16_t* referenceUrl,
                                      const char16_t* cookie) = 0;
    // E_FAIL when the file is not selected or there is no executor. With resubmit
    // an undecided answer is asked again until the engine has decided.
    virtual HRESULT RequestVipResourceInfoStatusAsync(bool resubmit, os::IUnknown* callback,
                                                      uint32_t cookie) = 0;
    // E_FAIL while the engine has not answered.
    virtual HRESULT GetVipResourceInfoStatus(uint32_t* pStatus) = 0;
    // Same preconditions; kNoAnswerBuffer when no room for the answer can be made.
    virtual HRESULT RequestVipResourceInfoListAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // E_FAIL while no list is held.
    virtual HRESULT GetVipResourceInfoList(IVipResourceInfoList** ppList) = 0;
    virtual HRESULT EnableVipResource(bool on) = 0;
    virtual HRESULT IsVipResourceEnabled() = 0;

protected:
    ~ITaskFileOperator() = default;
};

// Sources added to the file's engine task; each is sent again until the engine
// lists it. infos is an array of count pointers.
struct ITaskFileOperator2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("9E7AC693-1019-40BE-9F46-97DE1E845193");

    // E_INVALIDARG for a null array or a null info (nothing added then). A URL
    // already listed is sent again instead of added twice.
    virtual HRESULT AddOffLineServerResource(IVipServerInfo* const* infos, uint32_t count,
                                             bool replace) = 0;
    // A null array removes all; infos without a match are ignored.
    virtual HRESULT RemoveOfflineServerResource(IVipServerInfo* const* infos, uint32_t count) = 0;
    // Merges the peers into the list (replace: the list becomes these peers).
    virtual HRESULT AddOfflinePeerResource(IVipPeerInfo* const* infos, uint32_t count,
                                           bool replace) = 0;
    // peerIds holds count ids of 16 bytes; null removes all.
    virtual HRESULT RemoveOfflinePeerResource(const uint8_t* peerIds, uint32_t count) = 0;
    virtual HRESULT AddVipServerResource(IVipServerInfo* const* infos, uint32_t count,
                                         bool replace) = 0;
    virtual HRESULT RemoveVipServerResource(IVipServerInfo* const* infos, uint32_t count) = 0;
    // New, empty infos for the caller to fill.
    virtual HRESULT CreateVipServerInfoSetting(IVipServerInfoSetting** ppSetting) = 0;
    virtual HRESULT CreateVipPeerInfoSetting(IVipPeerInfoSetting** ppSetting) = 0;

protected:
    ~ITaskFileOperator2() = default;
};

struct ITaskFileOperator3 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("5A650CCB-A07F-4B1B-8E9A-2A195013AEEC");

    // The extra of the file's task with a reference; E_FAIL without a task.
    virtual HRESULT GetTaskExtra(ITaskExtra** ppExtra) = 0;
    // The index the engine knows the file by; -1 when it has none.
    virtual HRESULT GetFileIndex(int32_t* pIndex) = 0;
    virtual HRESULT TrackRemoteTaskStatus(bool track) = 0;
    virtual HRESULT IsRemoteTaskStatusTracked() = 0;
    // E_FAIL while no status came.
    virtual HRESULT GetRemoteTaskStatus(uint32_t* pStatus) = 0;
    // Asks the engine for the CDN kinds and counts (maxCount 0 = 10).
    virtual HRESULT RequestCdnResourceCountAsync(uint32_t maxCount, os::IUnknown* callback,
                                                 uint32_t cookie) = 0;
    // E_FAIL while no counts came; S_FALSE for a kind the engine did not name.
    virtual HRESULT GetCdnResourceCount(uint32_t kind, uint32_t* pCount) = 0;
    // E_FAIL for a kind not named; S_FALSE when already so.
    virtual HRESULT AddCdnResource(uint32_t kind) = 0;
    virtual HRESULT RemoveCdnResoure(uint32_t kind) = 0;
    virtual HRESULT IsCdnResourceEnabled(uint32_t kind) = 0;
    // E_FAIL for a type without a count.
    virtual HRESULT GetResourceDownloadSize(uint32_t resourceType, uint64_t* pSize) = 0;

protected:
    ~ITaskFileOperator3() = default;
};

struct ITaskFileOperator4 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("EDA69C69-0441-45BF-ABBD-8E93CEE94B33");

    // Stores the time (-1 = none), applies it to the engine task and, when it
    // changed, stores it with the task. Always S_OK.
    virtual HRESULT SetDownloadVideoFileTime(int32_t time) = 0;
    // The engine's last head-first status (0 until one came); E_INVALIDARG for null.
    virtual HRESULT GetHeadFirstStatus(uint32_t* pStatus) = 0;
    // The file's position in its task (0 for a task-level operator); E_INVALIDARG for null.
    virtual HRESULT GetLogicFileIndex(uint32_t* pIndex) = 0;

protected:
    ~ITaskFileOperator4() = default;
};

struct ITaskFileOperator5 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("B5CF67D5-E9C8-46B7-806A-2519CCDDA1E3");

    // Keeps (or lets go of) the member-resource details of a resource type. S_OK.
    virtual HRESULT TrackResourceStatusDetail(uint32_t resourceType, bool track) = 0;
    // E_FAIL when the type is neither tracked nor used by an added source.
    virtual HRESULT GetResourceCount(uint32_t resourceType, uint32_t* pCount) = 0;
    // The detail with a reference; E_FAIL unless the task is started and the type
    // has details; kIndexOutOfRange for an index at or past the count.
    virtual HRESULT GetResourceStatusDetail(uint32_t resourceType, uint32_t index,
                                            IResourceStatusDetail** ppDetail) = 0;
    // Hands the information to the engine task; kVerificationWithoutEngineTask without one.
    virtual HRESULT SetTaskVerificationInfo(ITaskVerificationInfo* info) = 0;
    // A new, empty information for the caller to fill.
    virtual HRESULT CreateTaskVerificationInfo(ITaskVerificationInfoSetting** ppInfo) = 0;

protected:
    ~ITaskFileOperator5() = default;
};

struct ITaskFileOperator6 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("C070ED2E-317B-4AED-BE62-C94EDC31FD41");

    // The byte position the engine should download from next (all ones = none);
    // a new value is sent once, at the next refresh of a running task. S_OK.
    virtual HRESULT SetDownloadPosition(uint64_t position) = 0;

protected:
    ~ITaskFileOperator6() = default;
};

}  // namespace ZkTorvane
