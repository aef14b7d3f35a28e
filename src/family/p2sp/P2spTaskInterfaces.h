// The P2SP family's interfaces: IP2spTask and IP2spTaskUrl of the task object,
// IP2spTaskExtra and its three side interfaces of the extra. Out pointers are
// non-null and, for texts and objects, point to null on entry (E_INVALIDARG
// otherwise); Is... answer S_OK or S_FALSE; texts handed out belong to the
// caller. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "task/model/Task.h"
#include "task/model/TaskExtraInterfaces.h"

namespace ZkTorvane {

struct ITaskFileOperator4;

// The URL of the download and of the page it came from, with their code pages.
struct IP2spTaskUrl : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("50E96AE8-5362-464D-A928-164FFC418E24");
    // *pUrl = the stored URL (a private link stays a link); *pCodePage (optional)
    // its code page, 0xFFFFFFFF for none.
    virtual HRESULT GetUrl(os::BSTR* pUrl, uint32_t* pCodePage) = 0;
    virtual HRESULT GetReferenceUrl(os::BSTR* pUrl, uint32_t* pCodePage) = 0;
    // Points the engine's data file at the new URL (a private link is decoded
    // first) and stores it; E_FAIL (nothing changed) when the engine refuses.
    virtual HRESULT ChangeUrl(const char16_t* url, const char16_t* referenceUrl,
                              uint32_t urlCodePage, uint32_t referenceCodePage) = 0;

protected:
    ~IP2spTaskUrl() = default;
};

struct IP2spTask : ITaskScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("9172A885-830A-4B15-9EEC-54705FEC66DE");

    // The pre-download form: S_OK while the task is one.
    virtual HRESULT IsPreDownload() = 0;
    // Creates the engine task from the URLs alone and starts it; kNotPreDownload
    // for a task that is not a pre-download task.
    virtual HRESULT StartPreDownload() = 0;
    // Fixes folder, name and description and goes on (proceed) or stops.
    virtual HRESULT ConfirmPreDownload(const char16_t* folder, const char16_t* name,
                                       const char16_t* description, bool proceed) = 0;
    // IP2spTaskUrl without the code pages.
    virtual HRESULT GetUrl(os::BSTR* pUrl) = 0;
    virtual HRESULT GetReferenceUrl(os::BSTR* pUrl) = 0;
    virtual HRESULT ChangeUrl(const char16_t* url, const char16_t* referenceUrl) = 0;
    // The 20 bytes of the id; kIdNotReceived while it has not been received.
    virtual HRESULT GetCid(uint8_t* pCid) = 0;
    virtual HRESULT GetGcid(uint8_t* pGcid) = 0;
    virtual HRESULT SetFileNameFixed(bool fixed) = 0;
    virtual HRESULT IsFileNameFixed() = 0;
    // Names the file (one path component); complete tells the engine it is the
    // whole name. kFileNameFixed while the name is fixed unless forced; S_FALSE
    // without a task manager.
    virtual HRESULT SetFileName(const char16_t* name, bool complete, bool force) = 0;

protected:
    ~IP2spTask() = default;
};

struct IP2spTaskExtra : ITaskExtraScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("734E7B8E-5AE4-43F9-A5EC-244FAE600D30");

    // Each setter stores the value, tells a running engine task, writes the
    // column of a persistent extra and fires ExtraPropertyChanged of the P2SP
    // list; getters answer the stored values.
    virtual HRESULT SetOriginResourceRetryStrategy(uint32_t times, uint32_t interval) = 0;
    virtual HRESULT GetOriginResourceRetryStrategy(uint32_t* pTimes, uint32_t* pInterval) = 0;
    virtual HRESULT SetResourceUsageStrategy(uint32_t strategy) = 0;
    virtual HRESULT GetResourceUsageStrategy(uint32_t* pStrategy) = 0;
    virtual HRESULT SetResourceReportStrategy(uint32_t strategy) = 0;
    virtual HRESULT GetResourceReportStrategy(uint32_t* pStrategy) = 0;
    // SetResourceQueryInfo(cid, 0).
    virtual HRESULT SetResourceQueryCid(const uint8_t* cid) = 0;
    virtual HRESULT GetResourceQueryCid(uint8_t* pCid) = 0;
    // IP2spTaskStatistics with code page 0xFFFFFFFF / without the code page.
    virtual HRESULT SetStatisticsReferenceUrl(const char16_t* url) = 0;
    virtual HRESULT GetStatisticsReferenceUrl(os::BSTR* pUrl) = 0;
    virtual HRESULT SetOriginResourceThreadCount(uint32_t count) = 0;
    virtual HRESULT GetOriginResourceThreadCount(uint32_t* pCount) = 0;
    // Asks the engine for the bytes received from the origin; S_FALSE (the
    // callback already called) when the count is known.
    virtual HRESULT RequestReceiveOriginResourceSizeAsync(os::IUnknown* callback,
                                                          uint32_t cookie) = 0;
    // E_FAIL while the count is 0.
    virtual HRESULT GetReceiveOriginResourceSize(uint64_t* pSize) = 0;
    // The cookie and the request header below are sealed at rest: when the
    // stored value did not open at load (a damaged sealed value) the setter and
    // the getter answer E_ACCESSDENIED (the getter's out pointer null), and the
    // stored value stays as it is.
    virtual HRESULT SetCookie(const char16_t* cookie) = 0;
    virtual HRESULT GetCookie(os::BSTR* pCookie) = 0;
    virtual HRESULT ExcludeReferenceFromRequest(bool exclude) = 0;
    virtual HRESULT IsReferenceExcludedFromRequest() = 0;
    virtual HRESULT SetIssueHub(bool on) = 0;
    virtual HRESULT IsIssueHub() = 0;
    virtual HRESULT SetDownloadSpeedLimit(uint32_t limit) = 0;
    virtual HRESULT GetDownloadSpeedLimit(uint32_t* pLimit) = 0;
    // *ppOperator = the task's file operator (made on first use) with a reference.
    virtual HRESULT GetFileOperator(ITaskFileOperator4** ppOperator) = 0;

protected:
    ~IP2spTaskExtra() = default;
};

struct IP2spTaskResourceHub : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("6368BE9B-02FE-4AE8-B3C8-B753539BEC41");
    // The hub's ids and size once the engine answered; E_PENDING while a
    // request runs, E_FAIL when there is none to ask.
    virtual HRESULT GetResourceHubInfo(uint8_t* pCid, uint8_t* pGcid, uint64_t* pSize) = 0;
    // Null is taken as empty. Sealed at rest, as the cookie is (IP2spTaskExtra).
    virtual HRESULT SetOriginRequestHeader(const char16_t* header) = 0;
    virtual HRESULT GetOriginRequestHeader(os::BSTR* pHeader) = 0;

protected:
    ~IP2spTaskResourceHub() = default;
};

struct IP2spTaskResourceQuery : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("ABE93A63-BC22-43E7-8D6A-A844BDD713B4");
    virtual HRESULT SetResourceQueryInfo(const uint8_t* cid, uint64_t size) = 0;
    virtual HRESULT GetResourceQueryInfo(uint8_t* pCid, uint64_t* pSize) = 0;
    // kNoEngineTaskForOperation without an engine task.
    virtual HRESULT RequeryResourceInfo() = 0;

protected:
    ~IP2spTaskResourceQuery() = default;
};

struct IP2spTaskStatistics : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("15F67F29-4242-47DB-B008-0F697178A1FA");
    // E_INVALIDARG for null. Unlike the other setters, the column is written
    // before memory changes: a write that cannot be submitted is answered with
    // the URL and code page as they were, nothing told and nothing fired.
    virtual HRESULT SetStatisticsReferenceUrl(const char16_t* url, uint32_t codePage) = 0;
    // *pCodePage is optional.
    virtual HRESULT GetStatisticsReferenceUrl(os::BSTR* pUrl, uint32_t* pCodePage) = 0;

protected:
    ~IP2spTaskStatistics() = default;
};

}  // namespace ZkTorvane
