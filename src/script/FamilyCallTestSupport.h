// Doubles of the family objects for the script surface and its fuzz target:
// the BitTorrent and eD2k tasks with their extras, status details and files,
// the P2SP extra, the torrent parser with what it yields, the magnet
// downloader, the three importers and the three download helpers. Each counts
// itself while alive (CLiveDouble) and hands out a new double wherever an
// object is asked for; asynchronous calls report at once. No test framework.
// Interface thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "family/bt/BtDownloadHelperInterfaces.h"
#include "family/bt/BtTaskInterfaces.h"
#include "family/bt/BtTaskStatusDetailInterfaces.h"
#include "family/emule/EmuleDownloadHelperInterfaces.h"
#include "family/emule/EmuleTaskExtraInterfaces.h"
#include "family/emule/EmuleTaskInterfaces.h"
#include "family/emule/EmuleTaskStatusDetailInterfaces.h"
#include "family/helper/FamilyRequestCallbacks.h"
#include "family/p2sp/P2spDownloadHelperInterfaces.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "family/url/UrlInfo.h"
#include "foundation/links/ProxyInfo.h"
#include "task/TaskInternalsTestSupport.h"
#include "task/model/TaskExtraInterfaces.h"
#include "task/model/TaskStatusDetail.h"

namespace ZkTorvane::testing {

// One counter for the whole program, since it is inline. It returns to its earlier value once
// every double made in between has been released, so a difference shows a leaked or over-released
// reference. It is a plain int, so doubles must be made and destroyed on one thread.
inline int g_liveFamilyDoubles = 0;
// The files of every BitTorrent task and torrent double (a benchmark makes them many).
inline uint32_t g_doubleFileCount = 2;

// Counts through construction and destruction alone, so a class only has to inherit it once.
// Copying is deleted because an implicit copy would skip the increment and still run the
// decrement, leaving the count one too low.
struct CLiveFamilyDouble {
    CLiveFamilyDouble() { ++g_liveFamilyDoubles; }
    CLiveFamilyDouble(const CLiveFamilyDouble&) = delete;
    CLiveFamilyDouble& operator=(const CLiveFamilyDouble&) = delete;
    ~CLiveFamilyDouble() { --g_liveFamilyDoubles; }
};

// Creates a T and passes its reference to the caller as an I. Detach gives up the local pointer's
// hold without releasing it, so the caller must release the object. With a null pp nothing is
// created, and on any failure *pp keeps what it held. Each call makes another object, so two
// results of the same getter are never the same one.
template <class T, class I>
HRESULT GiveNewFamilyDouble(I** pp) {
    if (!pp) return E_INVALIDARG;
    os::ComPtr<T> object = os::ComObject<T>::Create();
    if (!object) return E_OUTOFMEMORY;
    *pp = static_cast<I*>(object.Detach());
    return S_OK;
}

// T is deduced from both arguments, and the two must agree. A literal such as 1 is an int and
// would clash with a uint64_t*, so callers with literals name T themselves; g_doubleFileCount is
// already a uint32_t and needs no such help.
template <class T>
HRESULT GiveFamilyValue(T* p, T value) {
    if (!p) return E_INVALIDARG;
    *p = value;
    return S_OK;
}

// Fills the buffer with one repeated byte, so a reader can tell by the value which getter it came
// from. The size is the caller's promise: p must have room for that many bytes, as nothing here
// can check it.
inline HRESULT GiveBytes(uint8_t* p, size_t size, uint8_t value) {
    if (!p) return E_INVALIDARG;
    std::memset(p, value, size);
    return S_OK;
}

// Refuses a string pointer that is not null on entry, because overwriting it would lose a string
// the caller may still own. A caller must therefore set it to null first, also when it reuses the
// variable for a second call. The new string is the caller's to free.
inline HRESULT GiveFamilyText(os::BSTR* p, const char16_t* text) {
    if (!p || *p) return E_INVALIDARG;
    *p = os::SysAllocString(text);
    return S_OK;
}

// A new array of count positions 0, 1, ... for the array getters.
inline HRESULT GivePositions(uint32_t** pp, uint32_t* pCount, uint32_t count) {
    // A count of 3 gives {0, 1, 2}. A count of 0 still allocates: the caller gets a pointer that
    // is not null together with the count 0, and must hand it back like any other. Both pointers
    // are checked before the allocation, so a refusal leaks nothing.
    if (!pp || !pCount) return E_INVALIDARG;
    *pp = new uint32_t[count];
    for (uint32_t i = 0; i < count; ++i) (*pp)[i] = i;
    *pCount = count;
    return S_OK;
}
// Must stay the counterpart of the new[] in GivePositions. Null is accepted, as delete[] does
// nothing with it.
inline HRESULT FreePositions(uint32_t* positions) {
    delete[] positions;
    return S_OK;
}

// Reports completion at once to a callback of type Callback, as a fast kernel
// would (and first its progress and status, when it has them).
template <class Callback, class Source>
void CompleteNow(os::IUnknown* callback, Source* source, uint32_t cookie) {
    // Holds a reference of its own for the length of the calls, so the callback object outlives
    // them even if a handler drops the caller's last reference. A null callback, or one without
    // the wanted interface, is passed over silently, and the asynchronous methods that come
    // through here return S_OK all the same.
    os::ComPtr<Callback> sink;
    if (!callback || FAILED(callback->QueryInterface(Callback::kIid, sink.PutVoid())) || !sink)
        return;
    // The requires expression only asks whether such a call would compile, and cookie merely
    // stands in for a uint32_t there; the value sent is 50. For a Callback without Progress the
    // statement is dropped at compile time. The cookie itself travels only with Complete, which
    // has to come last.
    if constexpr (requires { sink->Progress(source, cookie); }) (void)sink->Progress(source, 50);
    if constexpr (requires { sink->StatusChanged(source, cookie); })
        (void)sink->StatusChanged(source, 1);
    (void)sink->Complete(source, S_OK, cookie);
}

// The common status-detail operations, for a detail of the family Family.
template <class Family>
class CDoubleDetailOf : public ITaskStatusDetail, public Family, CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<ITaskStatusDetail, Family>;
    // Fails and leaves the pointer alone, so a caller must not read it without looking at the
    // result.
    HRESULT GetTask(ITask**) override { return E_FAIL; }
    // The fixed numbers fit together: 1 received of a resource size of 2, at a download speed of
    // 1, leaves a remaining period of 1. Changing one of them breaks that agreement.
    HRESULT GetReceiveSize(uint64_t* p) override { return GiveFamilyValue<uint64_t>(p, 1); }
    HRESULT GetSendSize(uint64_t* p) override { return GiveFamilyValue<uint64_t>(p, 0); }
    HRESULT GetTotalReceiveValidSize(uint64_t* p) override {
        return GiveFamilyValue<uint64_t>(p, 1);
    }
    HRESULT GetTotalSendSize(uint64_t* p) override { return GiveFamilyValue<uint64_t>(p, 0); }
    HRESULT GetDownloadSpeed(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 1); }
    HRESULT GetUploadSpeed(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 0); }
    HRESULT GetResourceSize(uint64_t* p) override { return GiveFamilyValue<uint64_t>(p, 2); }
    HRESULT IsFileCreated() override { return S_OK; }
    HRESULT GetDownloadingPeriod(uint64_t* p) override { return GiveFamilyValue<uint64_t>(p, 1); }
    HRESULT GetRemainderPeriod(uint64_t* p) override { return GiveFamilyValue<uint64_t>(p, 1); }
    HRESULT GetTotalResourceCount(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 1); }

protected:
    // Protected, so outside code can neither delete a double directly nor declare one as a local
    // variable. Doubles are made through os::ComObject and end with their last reference, which
    // keeps the live count truthful. The other doubles follow the same pattern.
    ~CDoubleDetailOf() = default;
};

// The four counts given here run from 1 to 4, so a value read through the wrong one of these
// getters is noticed. The common numbers come from CDoubleDetailOf.
class CDoubleBtDetail : public CDoubleDetailOf<IBtTaskStatusDetail> {
public:
    HRESULT GetUsingResourceCount(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 1); }
    HRESULT GetConnectedSeedPeerCount(uint32_t* p) override {
        return GiveFamilyValue<uint32_t>(p, 2);
    }
    HRESULT GetConnectedBtPeerCount(uint32_t* p) override {
        return GiveFamilyValue<uint32_t>(p, 3);
    }
    HRESULT GetTotalBtPeerCount(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 4); }
    HRESULT GetHealthyGrade(uint32_t*) override { return E_FAIL; }
    // Hands out positions 0 and 1 in a new array, which must come back through
    // ReleaseP2spTransferingFile and not be freed by the caller in some other way.
    HRESULT GetP2spTransferingFile(uint32_t** pp, uint32_t* pCount) override {
        return GivePositions(pp, pCount, 2);
    }
    HRESULT ReleaseP2spTransferingFile(uint32_t* p) override { return FreePositions(p); }

protected:
    ~CDoubleBtDetail() = default;
};

// Unlike in the BitTorrent detail, the counts that succeed here are all 1, so they do not show
// which getter was called.
class CDoubleEmuleDetail : public CDoubleDetailOf<IEmuleTaskStatusDetail> {
public:
    HRESULT GetTotalPeerCount(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 1); }
    HRESULT GetConnectedPeerCount(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 1); }
    HRESULT GetConnectedSeedPeerCount(uint32_t* p) override {
        return GiveFamilyValue<uint32_t>(p, 1);
    }
    HRESULT GetTransferingPeerCount(uint32_t*) override { return E_FAIL; }
    HRESULT GetP2spDownloadSpeed(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 1); }
    // S_OK means yes and the S_FALSE of the next method means no. Both count as success for
    // SUCCEEDED and FAILED, so a caller has to compare with S_OK to learn the answer.
    HRESULT IsCidReceived() override { return S_OK; }
    HRESULT IsGcidReceived() override { return S_FALSE; }

protected:
    ~CDoubleEmuleDetail() = default;
};

// The common extra operations, every one a stub, for an extra of Family....
template <class... Family>
class CDoubleExtraOf : public ITaskExtra, public Family..., CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<ITaskExtra, Family...>;
    // Fails with E_FAIL, while the other HRESULT methods of this class answer E_NOTIMPL. A family
    // extra that derives from it overrides just what its own interfaces add, so the common
    // operations keep failing there too.
    HRESULT GetTask(ITask**) override { return E_FAIL; }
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
    // A plain pointer has no room for an error code, so null is the refusal here and in
    // GetExtraRecord. Callers must test for it before use.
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

protected:
    ~CDoubleExtraOf() = default;
};

class CDoubleBtFile;

// Gives the torrent extra a working family part on top of the stubs. Nothing that is set is kept:
// the setters judge at most their arguments, and the getters return their fixed values whatever
// was set before.
class CDoubleBtExtra : public CDoubleExtraOf<IBtTaskExtra, IBtTaskExtra2> {
public:
    // Defined after CDoubleBtFile, because creating that double needs its complete type.
    HRESULT GetFile(uint32_t position, IBtFile** pp) override;
    HRESULT GetFileCount(uint32_t* p) override { return GiveFamilyValue(p, g_doubleFileCount); }
    HRESULT GetInfoId(uint8_t* p) override { return GiveBytes(p, 20, 0xCD); }
    HRESULT SetSeedUrlInfo(os::BSTR, os::BSTR, os::BSTR) override { return S_OK; }
    // Checks all three pointers before writing any, so a refusal allocates nothing. The second
    // output is null although the call succeeds: S_OK does not promise a string in each place, and
    // callers must cope with null.
    HRESULT GetSeedUrlInfo(os::BSTR* a, os::BSTR* b, os::BSTR* c) override {
        if (!a || !b || !c) return E_INVALIDARG;
        *a = os::SysAllocString(u"http://127.0.0.1/seed");
        *b = nullptr;
        *c = os::SysAllocString(u"");
        return S_OK;
    }
    HRESULT SetDownloadFileOrder(const uint32_t*, uint32_t) override { return S_OK; }
    // Always two positions, 0 and 1, whatever g_doubleFileCount says. With that variable set to 1,
    // position 1 is one that GetFile refuses.
    HRESULT GetDownloadFileOrder(uint32_t** pp, uint32_t* pCount) override {
        return GivePositions(pp, pCount, 2);
    }
    HRESULT ReleaseDownloadFileOrder(uint32_t* p) override { return FreePositions(p); }
    // Needs both an array and a count above 0, whereas SetDownloadFileOrder accepts even null with
    // 0. Clearing the order by passing no positions is therefore refused here.
    HRESULT SetPlayDispatchDownloadFileOrder(const uint32_t* p, uint32_t n) override {
        return p && n ? S_OK : E_INVALIDARG;
    }
    // The case of an empty order: S_OK, a count of 0 and still an allocated array. A caller that
    // skips the release because the count is 0 leaks it.
    HRESULT GetPlayDispatchDownloadFileOrder(uint32_t** pp, uint32_t* pCount) override {
        return GivePositions(pp, pCount, 0);
    }
    HRESULT ReleasePlayDispatchDownloadFileOrder(uint32_t* p) override { return FreePositions(p); }
    HRESULT TrackFile(bool) override { return S_OK; }
    HRESULT IsFileTracked() override { return S_FALSE; }
    HRESULT GetMaxTemporaryFileSize(uint64_t*) override { return E_FAIL; }

protected:
    ~CDoubleBtExtra() = default;
};

// Setting the reference URL only checks for null, and the getter answers with its fixed text in
// any case. The file operator is refused, so nothing can be reached through it.
class CDoubleEmuleExtra : public CDoubleExtraOf<IEmuleTaskExtra> {
public:
    HRESULT SetStatisticsReferenceUrl(os::BSTR url) override { return url ? S_OK : E_INVALIDARG; }
    HRESULT GetStatisticsReferenceUrl(os::BSTR* p) override { return GiveFamilyText(p, u"ref"); }
    HRESULT GetFileOperator(ITaskFileOperator**) override { return E_NOTIMPL; }

protected:
    ~CDoubleEmuleExtra() = default;
};

// Carries four family interfaces beside ITaskExtra in one object, so the script surface can query
// from one to another. As in the other extras, setters store nothing and a value read back is not
// the value written.
class CDoubleP2spExtra : public CDoubleExtraOf<IP2spTaskExtra, IP2spTaskStatistics,
                                               IP2spTaskResourceHub, IP2spTaskResourceQuery> {
public:
    HRESULT SetOriginResourceRetryStrategy(uint32_t, uint32_t) override { return S_OK; }
    // The comma expression writes both numbers and then yields S_OK. Since both pointers are
    // tested first, a null in either place leaves the other output unwritten. 3 and 4 differ so
    // that swapped outputs show.
    HRESULT GetOriginResourceRetryStrategy(uint32_t* a, uint32_t* b) override {
        return a && b ? (*a = 3, *b = 4, S_OK) : E_INVALIDARG;
    }
    HRESULT SetResourceUsageStrategy(uint32_t) override { return S_OK; }
    HRESULT GetResourceUsageStrategy(uint32_t* p) override {
        return GiveFamilyValue<uint32_t>(p, 1);
    }
    HRESULT SetResourceReportStrategy(uint32_t) override { return S_OK; }
    HRESULT GetResourceReportStrategy(uint32_t* p) override {
        return GiveFamilyValue<uint32_t>(p, 1);
    }
    // Refuses only null; the bytes are not read. GetResourceQueryCid fills 20 bytes with 0x1F
    // afterwards as before.
    HRESULT SetResourceQueryCid(const uint8_t* cid) override { return cid ? S_OK : E_INVALIDARG; }
    HRESULT GetResourceQueryCid(uint8_t* p) override { return GiveBytes(p, 20, 0x1F); }
    HRESULT SetStatisticsReferenceUrl(const char16_t* url) override {
        return url ? S_OK : E_INVALIDARG;
    }
    HRESULT GetStatisticsReferenceUrl(os::BSTR* p) override { return GiveFamilyText(p, u"s"); }
    HRESULT SetOriginResourceThreadCount(uint32_t) override { return S_OK; }
    HRESULT GetOriginResourceThreadCount(uint32_t* p) override {
        return GiveFamilyValue<uint32_t>(p, 2);
    }
    HRESULT RequestReceiveOriginResourceSizeAsync(os::IUnknown* callback,
                                                  uint32_t cookie) override {
        // Calls back before this method returns. The cast sets the source type that CompleteNow
        // deduces, so the callback gets the ITaskExtra pointer and not one to this class, which
        // has several bases.
        CompleteNow<IReceiveOriginResourceSizeCallback>(callback, static_cast<ITaskExtra*>(this),
                                                        cookie);
        return S_OK;
    }
    // Fails even after the request above has reported completion with S_OK, so the result of the
    // getter itself must be checked too.
    HRESULT GetReceiveOriginResourceSize(uint64_t*) override { return E_FAIL; }
    HRESULT SetCookie(const char16_t* cookie) override { return cookie ? S_OK : E_INVALIDARG; }
    HRESULT GetCookie(os::BSTR* p) override { return GiveFamilyText(p, u"c=1"); }
    HRESULT ExcludeReferenceFromRequest(bool) override { return S_OK; }
    HRESULT IsReferenceExcludedFromRequest() override { return S_FALSE; }
    HRESULT SetIssueHub(bool) override { return S_OK; }
    HRESULT IsIssueHub() override { return S_FALSE; }
    HRESULT SetDownloadSpeedLimit(uint32_t) override { return S_OK; }
    HRESULT GetDownloadSpeedLimit(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 0); }
    HRESULT GetFileOperator(ITaskFileOperator4**) override { return E_NOTIMPL; }
    HRESULT SetStatisticsReferenceUrl(const char16_t* url, uint32_t) override {
        return url ? S_OK : E_INVALIDARG;
    }
    // The code page is optional: a null pointer is skipped and the text is still given. It is
    // written before the text is tried, so it can be set although the call then fails on p.
    HRESULT GetStatisticsReferenceUrl(os::BSTR* p, uint32_t* pCodePage) override {
        if (pCodePage) *pCodePage = 936;
        return GiveFamilyText(p, u"s");
    }
    // All three pointers are required, and nothing is written unless they are there. Both buffers
    // must hold 20 bytes. The fill values 1 and 2 and the size 3 differ, so exchanged outputs are
    // easy to see.
    HRESULT GetResourceHubInfo(uint8_t* a, uint8_t* b, uint64_t* size) override {
        if (!a || !b || !size) return E_INVALIDARG;
        std::memset(a, 1, 20);
        std::memset(b, 2, 20);
        *size = 3;
        return S_OK;
    }
    HRESULT SetOriginRequestHeader(const char16_t*) override { return S_OK; }
    HRESULT GetOriginRequestHeader(os::BSTR* p) override { return GiveFamilyText(p, u"X: 1"); }
    HRESULT SetResourceQueryInfo(const uint8_t* cid, uint64_t) override {
        return cid ? S_OK : E_INVALIDARG;
    }
    HRESULT GetResourceQueryInfo(uint8_t*, uint64_t*) override { return E_FAIL; }
    HRESULT RequeryResourceInfo() override { return E_FAIL; }

protected:
    ~CDoubleP2spExtra() = default;
};

// The common task operations for a task of the family Family, with its detail.
// It hands out no extra: the surface keeps the first TaskExtra value it meets,
// which should be the common extra's double, and seeds the family extras.
template <class Family, class Detail>
class CDoubleFamilyTask : public CTaskInternalStubs, public Family, CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<ITask, Family>;
    HRESULT GetBasic(ITaskBasic**) override { return E_NOTIMPL; }
    HRESULT GetExtra(ITaskExtra**) override { return E_NOTIMPL; }
    // The detail is new on each call and is the one belonging to the family, chosen by the
    // template argument Detail. Two calls raise the live count by two, until both results are
    // released.
    HRESULT GetStatusDetail(ITaskStatusDetail** pp) override {
        return GiveNewFamilyDouble<Detail>(pp);
    }
    HRESULT Commit() override { return S_OK; }
    // Stays S_FALSE even after Commit has returned S_OK, because the task keeps no state. Code
    // that waits for the answer to change would wait forever.
    HRESULT IsCommited() override { return S_FALSE; }
    HRESULT GetSavePath(os::BSTR* p) override { return GiveFamilyText(p, u"/save/"); }
    HRESULT SetSavePath(os::BSTR) override { return S_OK; }
    HRESULT GetName(os::BSTR* p) override { return GiveFamilyText(p, u"name"); }
    HRESULT SetDescription(os::BSTR) override { return S_OK; }
    HRESULT GetDescription(os::BSTR* p) override { return GiveFamilyText(p, u""); }
    HRESULT SetCacheLockLevel(uint32_t) override { return S_OK; }
    HRESULT GetCacheLockLevel(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 0); }
    HRESULT IsContinuable() override { return S_FALSE; }
    HRESULT GetCreationTime(uint64_t* p) override { return GiveFamilyValue<uint64_t>(p, 1); }
    HRESULT GetCompletionTime(uint64_t* p) override { return GiveFamilyValue<uint64_t>(p, 0); }
    HRESULT GetRemovingToRecycleTime(uint64_t* p) override {
        return GiveFamilyValue<uint64_t>(p, 0);
    }
    HRESULT SetFileSafetyFlag(uint32_t) override { return S_OK; }
    HRESULT GetFileSafetyFlag(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 0); }
    // Refuses every name, so GetName goes on giving the same text.
    HRESULT Rename(os::BSTR) override { return E_FAIL; }

protected:
    ~CDoubleFamilyTask() = default;
};

// Adds the torrent operations to the common task. The list of files to download follows
// g_doubleFileCount; with the default of 2 it is {0, 1}, and all of these are positions that
// CDoubleBtExtra::GetFile accepts.
class CDoubleBtTask : public CDoubleFamilyTask<IBtTask, CDoubleBtDetail> {
public:
    HRESULT IsSeedFileCopied() override { return S_OK; }
    HRESULT GetSeedFileFullPath(os::BSTR* p) override { return GiveFamilyText(p, u"/a.torrent"); }
    // Both a null array and a count of 0 are refused. The positions themselves are not looked at,
    // so one beyond the last file passes.
    HRESULT SetDownloadFile(const uint32_t* p, uint32_t n) override {
        return p && n ? S_OK : E_INVALIDARG;
    }
    HRESULT GetDownloadFile(uint32_t** pp, uint32_t* pCount) override {
        return GivePositions(pp, pCount, g_doubleFileCount);
    }
    HRESULT ReleaseDownloadFile(uint32_t* p) override { return FreePositions(p); }
    HRESULT SetTrackerUrl(const os::BSTR* urls, uint32_t n) override {
        return urls && n ? S_OK : E_INVALIDARG;
    }
    // Two trackers, the first of them null.
    HRESULT GetTrackerUrl(os::BSTR** pp, uint32_t* pCount) override {
        // The array and its one string are separate allocations, and both belong to the caller
        // until ReleaseTrackerUrl. Checking the pointers first means neither is made when there is
        // nowhere to put them.
        if (!pp || !pCount) return E_INVALIDARG;
        *pp = new os::BSTR[2]{nullptr, os::SysAllocString(u"http://127.0.0.1/announce")};
        *pCount = 2;
        return S_OK;
    }
    // The count must be the one GetTrackerUrl gave, here 2. With 1 the second string would leak,
    // and with 3 the loop would read beyond the array. The strings go before the array, since
    // their pointers are stored in it.
    HRESULT ReleaseTrackerUrl(os::BSTR* urls, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i) os::SysFreeString(urls[i]);
        delete[] urls;
        return S_OK;
    }
    HRESULT StartSeeding() override { return E_FAIL; }
    HRESULT SetDisplayName(os::BSTR) override { return S_OK; }
    HRESULT GetDisplayName(os::BSTR* p) override { return GiveFamilyText(p, u"shown"); }

protected:
    ~CDoubleBtTask() = default;
};

// Each file looks the same whichever position it was asked for, so tests can tell files apart only
// by object, not by content.
class CDoubleBtFile : public IBtFile, CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<IBtFile>;
    // Makes another task instead of finding the one the file came from, so the two must not be
    // compared for identity. Objects are made only on demand, and a task refuses GetExtra, so
    // walking from an extra to a file and on to its task comes to an end.
    HRESULT GetTask(IBtTask** pp) override { return GiveNewFamilyDouble<CDoubleBtTask>(pp); }
    HRESULT GetIndex(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 0); }
    HRESULT GetPrimitiveIndex(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 0); }
    HRESULT IsDownloadFile() override { return S_OK; }
    HRESULT IsP2spTransfering() override { return S_FALSE; }
    HRESULT GetFileName(os::BSTR* p) override { return GiveFamilyText(p, u"a.bin"); }
    HRESULT GetFilePath(os::BSTR*) override { return E_FAIL; }
    HRESULT GetFileSize(uint64_t* p) override { return GiveFamilyValue<uint64_t>(p, 1); }
    // Succeeds with 20 bytes of 0xAB while GetGcid fails, so one file shows both outcomes and a
    // caller has to treat the two hashes separately.
    HRESULT GetCid(uint8_t* p) override { return GiveBytes(p, 20, 0xAB); }
    HRESULT GetGcid(uint8_t*) override { return E_FAIL; }
    HRESULT GetStatus(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 1); }
    HRESULT GetReceiveValidSize(uint64_t* p) override { return GiveFamilyValue<uint64_t>(p, 0); }
    HRESULT GetFileOperator(ITaskFileOperator4**) override { return E_NOTIMPL; }

protected:
    ~CDoubleBtFile() = default;
};

// Positions start at 0: with two files, 0 and 1 are served and 2 is refused. The range is tested
// before pp, and the position has no further effect on the file that is made.
inline HRESULT CDoubleBtExtra::GetFile(uint32_t position, IBtFile** pp) {
    if (position >= g_doubleFileCount) return E_INVALIDARG;
    return GiveNewFamilyDouble<CDoubleBtFile>(pp);
}

// Shared by the eD2k task and the eD2k helper, which both give out a new one per call. Its
// contents are fixed and do not depend on a URL.
class CDoubleEd2kUrlInfo : public IEd2kUrlInfo, CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<IEd2kUrlInfo>;
    HRESULT GetFileName(os::BSTR* p) override { return GiveFamilyText(p, u"clip.avi"); }
    HRESULT GetFileSize(uint64_t* p) override { return GiveFamilyValue<uint64_t>(p, 5); }
    // The file hash takes 16 bytes, not the 20 of the other identifiers here. A caller must size
    // its buffer for each getter.
    HRESULT GetFileHash(uint8_t* p) override { return GiveBytes(p, 16, 0xEE); }

protected:
    ~CDoubleEd2kUrlInfo() = default;
};

// Declares Interfaces again because it adds IEmuleTaskConfig. The new alias hides the one in
// CDoubleFamilyTask, so ITask and IEmuleTask have to be listed once more; left out, they would be
// missing from the map.
class CDoubleEmuleTask : public CDoubleFamilyTask<IEmuleTask, CDoubleEmuleDetail>,
                         public IEmuleTaskConfig {
public:
    using Interfaces = os::InterfaceMap<ITask, IEmuleTask, IEmuleTaskConfig>;
    HRESULT GetEd2kUrl(os::BSTR* p) override { return GiveFamilyText(p, u"ed2k://|file|a|1|/"); }
    HRESULT GetEd2kUrlInfo(IEd2kUrlInfo** pp) override {
        return GiveNewFamilyDouble<CDoubleEd2kUrlInfo>(pp);
    }
    HRESULT GetReferenceUrl(os::BSTR* p) override { return GiveFamilyText(p, u""); }
    HRESULT GetCid(uint8_t*) override { return E_FAIL; }
    HRESULT GetGcid(uint8_t* p) override { return GiveBytes(p, 20, 0x0C); }
    HRESULT SetConfigurationFilePath(os::BSTR path) override { return path ? S_OK : E_INVALIDARG; }
    HRESULT GetConfigurationFilePath(os::BSTR* p) override { return GiveFamilyText(p, u"/c/"); }

protected:
    ~CDoubleEmuleTask() = default;
};

// The torrent parser and what it yields.
class CDoubleFileInfo : public IFileInfo, public IFileInfoIndex, CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<IFileInfo, IFileInfoIndex>;
    HRESULT GetPath(os::BSTR* p) override { return GiveFamilyText(p, u"pack/"); }
    HRESULT GetName(os::BSTR* p) override { return GiveFamilyText(p, u"a.bin"); }
    HRESULT GetSize(uint64_t* p) override { return GiveFamilyValue<uint64_t>(p, 10); }
    // 0 for each item, whatever index it was fetched by. In a list of two, both items claim index
    // 0, so callers must not use it as a unique key.
    HRESULT GetIndex(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 0); }
    HRESULT GetPrimitiveIndex(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 0); }

protected:
    ~CDoubleFileInfo() = default;
};

// Keeps no items: GetCount and GetItem both read g_doubleFileCount at the moment of the call.
// Changing the variable while a list is in use changes its length too.
class CDoubleFileInfoList : public IFileInfoList, CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<IFileInfoList>;
    HRESULT GetCount(uint32_t* p) override { return GiveFamilyValue(p, g_doubleFileCount); }
    HRESULT GetItem(uint32_t index, IFileInfo** pp) override {
        return index < g_doubleFileCount ? GiveNewFamilyDouble<CDoubleFileInfo>(pp) : E_INVALIDARG;
    }

protected:
    ~CDoubleFileInfoList() = default;
};

// The parsed torrent, made afresh for each GetResult of the parser. Nothing in it comes from the
// path that was given to the helper.
class CDoubleSeedFileInfo : public IBtSeedFileInfo, CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<IBtSeedFileInfo>;
    HRESULT GetInfoId(uint8_t* p) override { return GiveBytes(p, 20, 0x5A); }
    HRESULT GetTitle(os::BSTR* p) override { return GiveFamilyText(p, u"pack"); }
    HRESULT GetFileList(IFileInfoList** pp) override {
        return GiveNewFamilyDouble<CDoubleFileInfoList>(pp);
    }
    // Must agree with GetTrackerUrl, which serves index 0 and refuses the rest. Raising the count
    // alone would make a loop over the trackers fail at index 1.
    HRESULT GetTrackerCount(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 1); }
    HRESULT GetTrackerUrl(uint32_t index, os::BSTR* p) override {
        return index == 0 ? GiveFamilyText(p, u"http://127.0.0.1/announce") : E_INVALIDARG;
    }

protected:
    ~CDoubleSeedFileInfo() = default;
};

class CDoubleSeedFileParser : public IBtSeedFileParser, CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<IBtSeedFileParser>;
    // The callback runs inside this call, so whatever it needs must be in place beforehand. It may
    // already call GetResult, which does not depend on a parse having taken place.
    HRESULT ParseAsync(os::IUnknown* callback, uint32_t cookie) override {
        CompleteNow<ISeedFileParseCallback>(callback, this, cookie);
        return S_OK;
    }
    HRESULT GetResult(IBtSeedFileInfo** pp) override {
        return GiveNewFamilyDouble<CDoubleSeedFileInfo>(pp);
    }

protected:
    ~CDoubleSeedFileParser() = default;
};

class CDoubleMagnetDownloader : public IBtMagnetDownloader, CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<IBtMagnetDownloader>;
    HRESULT DownloadAsync(os::IUnknown* callback, uint32_t cookie) override {
        CompleteNow<IMagnetDownloadCallback>(callback, this, cookie);
        return S_OK;
    }
    HRESULT Cancel() override { return S_OK; }
    // The same 3 before, during and after a download, since neither DownloadAsync nor Cancel
    // leaves a trace.
    HRESULT GetStatus(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 3); }
    HRESULT GetFileName(os::BSTR* p) override { return GiveFamilyText(p, u"a.torrent"); }
    HRESULT SetProxy(uint32_t, IProxyInfo*) override { return S_OK; }
    // Only bit 0 of the mask counts: 1 and 3 give a proxy, 2 fails with E_FAIL. As with the
    // strings, a pointer that is not null on entry is refused so that no reference is overwritten.
    HRESULT GetProxy(uint32_t mask, IProxyInfo** pp) override {
        if (!pp || *pp) return E_INVALIDARG;
        if (!(mask & 1)) return E_FAIL;
        CProxyInfo* proxy = nullptr;
        // The creator fills a CProxyInfo*, so a local of that type is needed before the conversion
        // to the interface pointer. The object is a real CProxyInfo made without a record, and the
        // caller releases it.
        const HRESULT hr = CProxyInfo::CreateFromProxyRecord(nullptr, &proxy);
        *pp = proxy;
        return hr;
    }

protected:
    ~CDoubleMagnetDownloader() = default;
};

// The importers: each with a result object of its own kind.
template <class Result, class... Faces>
class CDoubleImporterResult : public Result, public Faces..., CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<Result, Faces...>;

protected:
    ~CDoubleImporterResult() = default;
};

// Succeeds for the torrent's name and fails for the root path, so a caller has to handle a result
// that is only partly available.
class CDoubleBtImporterResult : public CDoubleImporterResult<IBtTaskImporterResult> {
public:
    HRESULT GetSeedFileName(os::BSTR* p) override { return GiveFamilyText(p, u"/a.torrent"); }
    HRESULT GetRootPath(os::BSTR*) override { return E_FAIL; }

protected:
    ~CDoubleBtImporterResult() = default;
};

class CDoubleEmuleImporterResult : public CDoubleImporterResult<IEmuleTaskImporterResult> {
public:
    HRESULT GetE2kUrl(os::BSTR* p) override { return GiveFamilyText(p, u"ed2k://|file|a|1|/"); }
    HRESULT GetDataFile(os::BSTR*) override { return E_FAIL; }

protected:
    ~CDoubleEmuleImporterResult() = default;
};

// Adds ICodePage as a second interface of the result, passed through the Faces parameters; the
// other two importer results have none.
class CDoubleP2spImporterResult : public CDoubleImporterResult<IP2spTaskImporterResult, ICodePage> {
public:
    // Needs both pointers but writes only the first. *pReference keeps what it held, so a caller
    // must set it to null beforehand or it will read an uninitialised pointer after S_OK.
    HRESULT GetUrl(os::BSTR* pUrl, os::BSTR* pReference) override {
        if (!pUrl || !pReference) return E_INVALIDARG;
        *pUrl = os::SysAllocString(u"http://127.0.0.1/a.bin");
        return S_OK;
    }
    HRESULT GetDataFile(os::BSTR* p) override { return GiveFamilyText(p, u"/a.bin"); }
    // Each output is optional, and the call succeeds even when both are null. The two numbers
    // differ, which shows if they are swapped.
    HRESULT GetCodePage(int32_t* a, int32_t* b) override {
        if (a) *a = -1;
        if (b) *b = 936;
        return S_OK;
    }

protected:
    ~CDoubleP2spImporterResult() = default;
};

// An importer whose result request reports at once and whose result is a new
// Result.
template <class Importer, class ResultCallback, class Result>
class CDoubleImporter : public Importer, CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<Importer>;
    // Reports through ResultCallback before returning. The result is not prepared here but made by
    // GiveResult when it is asked for, so the order of the two calls does not matter.
    HRESULT RequestResultAsync(os::IUnknown* callback, uint32_t cookie) override {
        CompleteNow<ResultCallback>(callback, this, cookie);
        return S_OK;
    }

protected:
    ~CDoubleImporter() = default;
    // A template because each importer returns its result through an interface of its own. It is
    // protected, and the derived classes call it from their GetResult, whose parameter type
    // settles I.
    template <class I>
    HRESULT GiveResult(I** pp) {
        return GiveNewFamilyDouble<Result>(pp);
    }
};

// ... and whose import reports its progress and end at once.
template <class Importer, class ImportCallback, class ResultCallback, class Result, class I>
class CDoubleTaskImporter : public CDoubleImporter<Importer, ResultCallback, Result> {
public:
    // Uses ImportCallback, a type separate from the ResultCallback of RequestResultAsync. A
    // callback object that offers only one of them hears nothing from the other request.
    HRESULT ImportAsync(os::IUnknown* callback, uint32_t cookie) override {
        CompleteNow<ImportCallback>(callback, this, cookie);
        return S_OK;
    }
    HRESULT Cancel() override { return S_OK; }
    // Reads 100 even if no import was started, and also while CompleteNow is still reporting 50 to
    // a callback that has Progress.
    HRESULT GetProgress(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 100); }
    HRESULT GetResult(I** pp) override { return this->GiveResult(pp); }

protected:
    ~CDoubleTaskImporter() = default;
};

using CDoubleBtImporter =
    CDoubleTaskImporter<IBtTaskImporter, IBtTaskImportCallback, IBtTaskImportResultCallback,
                        CDoubleBtImporterResult, IBtTaskImporterResult>;
using CDoubleEmuleImporter =
    CDoubleTaskImporter<IEmuleTaskImporter, IEmuleTaskImportCallback,
                        IEmuleTaskImportResultCallback, CDoubleEmuleImporterResult,
                        IEmuleTaskImporterResult>;

// Builds directly on CDoubleImporter, since it has a result to request but no import to run,
// cancel or measure. Its base is a concrete type, so GiveResult is found without this->.
class CDoubleP2spImporter : public CDoubleImporter<IP2spTaskImporter, IP2spTaskImportResultCallback,
                                                   CDoubleP2spImporterResult> {
public:
    HRESULT GetResult(IP2spTaskImporterResult** pp) override { return GiveResult(pp); }

protected:
    ~CDoubleP2spImporter() = default;
};

// The three download helpers.
class CDoubleBtHelper : public IBtDownloadHelper, CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<IBtDownloadHelper>;
    // Only null is refused. Any other path gives a parser, whether or not such a file exists,
    // because the path is not passed on.
    HRESULT CreateSeedFileParser(const char16_t* path, IBtSeedFileParser** pp) override {
        return path ? GiveNewFamilyDouble<CDoubleSeedFileParser>(pp) : E_INVALIDARG;
    }
    HRESULT SetConfigurationFilePath(const char16_t*) override { return S_OK; }
    HRESULT GetConfigurationFilePath(os::BSTR* p) override { return GiveFamilyText(p, u"/bt/"); }
    HRESULT CreateTaskImporter(const char16_t*, const char16_t*, IBtTaskImporter** pp) override {
        return GiveNewFamilyDouble<CDoubleBtImporter>(pp);
    }
    HRESULT SetScheduledSeedingPeriod(uint32_t) override { return S_OK; }
    HRESULT GetScheduledSeedingPeriod(uint32_t* p) override {
        return GiveFamilyValue<uint32_t>(p, 0);
    }
    // Writes 20 bytes of 0x3C for any URL, null included, so the outcome says nothing about the
    // magnet link.
    HRESULT ParseMagnetUrl(const char16_t*, uint8_t* p) override { return GiveBytes(p, 20, 0x3C); }
    // S_FALSE is a success code that is not S_OK: a test with FAILED lets it pass, while a
    // comparison with S_OK does not. The getter that follows still gives a path.
    HRESULT SetMagnetDownloadSavePath(const char16_t*) override { return S_FALSE; }
    HRESULT GetMagnetDownloadSavePath(os::BSTR* p) override { return GiveFamilyText(p, u"/m/"); }
    HRESULT CreateMagnetDownloader(const char16_t*, const char16_t*,
                                   IBtMagnetDownloader** pp) override {
        return GiveNewFamilyDouble<CDoubleMagnetDownloader>(pp);
    }

protected:
    ~CDoubleBtHelper() = default;
};

class CDoubleEmuleHelper : public IEmuleDownloadHelper, CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<IEmuleDownloadHelper>;
    HRESULT ParseEd2kUrl(const char16_t*, IEd2kUrlInfo** pp) override {
        return GiveNewFamilyDouble<CDoubleEd2kUrlInfo>(pp);
    }
    // The port is checked and written before the server text is tried. With a null pPort no string
    // is allocated, but with an unusable pServer the call fails although *pPort already holds
    // 4661.
    HRESULT ParseEd2kServerUrl(const char16_t*, os::BSTR* pServer, uint16_t* pPort) override {
        if (!pPort) return E_INVALIDARG;
        *pPort = 4661;
        return GiveFamilyText(pServer, u"127.0.0.1");
    }
    HRESULT SetConfigurationFilePath(const char16_t*) override { return S_OK; }
    HRESULT GetConfigurationFilePath(os::BSTR* p) override { return GiveFamilyText(p, u"/e/"); }
    // Takes no notice of the path and reports S_OK to the callback during the call, so completion
    // reaches the caller before the method's own return value does.
    HRESULT ImportUserCreditAsync(const char16_t*, os::IUnknown* callback,
                                  uint32_t cookie) override {
        CompleteNow<IImportUserCreditCallback>(callback, this, cookie);
        return S_OK;
    }
    HRESULT SetCryptMode(uint32_t) override { return S_OK; }
    HRESULT GetCryptMode(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 1); }
    HRESULT EnableCompression(uint32_t) override { return S_OK; }
    HRESULT IsCompressionEnabled() override { return S_OK; }
    HRESULT SetSecureIdentFlags(uint32_t) override { return S_OK; }
    HRESULT GetSecureIdentFlags(uint32_t* p) override { return GiveFamilyValue<uint32_t>(p, 7); }
    // The switches have no memory: after EnableKad(1), IsKadEnabled still answers S_FALSE. Tests
    // can check that a call arrives and how its result is passed on, but not its effect.
    HRESULT EnableKad(uint32_t) override { return S_OK; }
    HRESULT IsKadEnabled() override { return S_FALSE; }
    // Fails although IsEd2kServerEnabled answers S_OK, which gives the surface a refused switch to
    // report.
    HRESULT EnableEd2kServer(uint32_t) override { return E_FAIL; }
    HRESULT IsEd2kServerEnabled() override { return S_OK; }
    HRESULT EnableAich(uint32_t) override { return S_OK; }
    HRESULT IsAichEnabled() override { return S_OK; }
    HRESULT SetKadPort(uint16_t) override { return S_OK; }
    // The type is named because the literal 4672 is an int and would not match the uint16_t* in
    // the deduction.
    HRESULT GetKadPort(uint16_t* p) override { return GiveFamilyValue<uint16_t>(p, 4672); }
    HRESULT SetNickName(const char16_t* name) override { return name ? S_OK : E_INVALIDARG; }
    // Succeeds with a null string, so a caller must handle null after S_OK and not only after a
    // failure. Unlike GiveFamilyText, it does not look at what *p held.
    HRESULT GetNickName(os::BSTR* p) override { return p ? (*p = nullptr, S_OK) : E_INVALIDARG; }
    HRESULT ConnectServer() override { return S_OK; }
    HRESULT CreateTaskImporter(const char16_t*, const char16_t*, IEmuleTaskImporter** pp) override {
        return GiveNewFamilyDouble<CDoubleEmuleImporter>(pp);
    }

protected:
    ~CDoubleEmuleHelper() = default;
};

// One object serves as both the helper and the URL parser, so either interface can be queried from
// the other.
class CDoubleP2spHelper : public IP2spDownloadHelper, public IUrlParser, CLiveFamilyDouble {
public:
    using Interfaces = os::InterfaceMap<IP2spDownloadHelper, IUrlParser>;
    // Gives a real CUrlInfo made without a record, not a double. g_liveFamilyDoubles does not
    // count it, so a leaked one will not show there.
    HRESULT CreateUrlInfoSetting(IUrlInfo** pp) override {
        return CUrlInfo::CreateFromRecord(nullptr, pp);
    }
    // Forwards to the overload with the extra number, passing 0, so both accept and refuse the
    // same URLs.
    HRESULT ParseUrl(const char16_t* url, IUrlInfo** pp) override { return ParseUrl(url, 0, pp); }
    // Looks only at whether info is null. The text is the same for every info, so parsing a URL
    // and making it again does not give the first one back.
    HRESULT MakeUrl(IUrlInfo* info, os::BSTR* p) override {
        return info ? GiveFamilyText(p, u"http://127.0.0.1/") : E_INVALIDARG;
    }
    HRESULT IsSchemaSupported(const char16_t*) override { return S_OK; }
    HRESULT ParseFileNameFromUrlPath(const char16_t*, os::BSTR* p) override {
        return GiveFamilyText(p, u"a.bin");
    }
    HRESULT CreateTaskImporter(const char16_t*, IP2spTaskImporter** pp) override {
        return GiveNewFamilyDouble<CDoubleP2spImporter>(pp);
    }
    // Null and a string with no characters both fail with E_FAIL; url is tested first so that null
    // is not read. Any other text succeeds, and since it is not parsed, two different URLs give
    // infos made in the same way.
    HRESULT ParseUrl(const char16_t* url, uint32_t, IUrlInfo** pp) override {
        return url && *url ? CUrlInfo::CreateFromRecord(nullptr, pp) : E_FAIL;
    }
    HRESULT ParseFileNameFromUrlPathEx(const char16_t*, uint32_t, os::BSTR* p) override {
        return GiveFamilyText(p, u"a.bin");
    }

protected:
    ~CDoubleP2spHelper() = default;
};

}  // namespace ZkTorvane::testing
