// CKernelUtility: the kernel's stateless services: task types of URLs and
// importing files, private links, URL features, the session's proxies, the
// peer id, the engine's process id and content-id store, and the factories of
// storage transactions and file-existence checkers. Owned by the kernel
// object, which forwards these operations of its faces here; the checkers it
// made lose their way to the kernel's executor when it goes. Interface thread.
#pragma once

#include <cstdint>

#include "foundation/links/ProxySetting.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "kernel/utility/KernelCommandExecutorHost.h"
#include "platform/com/Variant.h"
#include "platform/sync/ThreadChecker.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

class CCommandProcessor;
struct IFileExistenceChecker;
struct IProxyInfo;
struct IStorageTransaction;

class CKernelUtility final {
public:
    // The type value the peer id is read with.
    static constexpr uint32_t kPeerIdProductValue = 0x800000;

    // REQUIRES: resources and executor outlive the object. Interface thread.
    // kernel: what a storage transaction it makes holds, so that the executor
    // and the statement set outlive the transaction (null: nothing held).
    CKernelUtility(os::IUnknown* kernel, ITorvaneResources* resources, CCommandProcessor* executor);
    ~CKernelUtility();
    CKernelUtility(const CKernelUtility&) = delete;
    CKernelUtility& operator=(const CKernelUtility&) = delete;

    // The task types of a URL and of an importing file (TaskTypes.h). Interface thread.
    HRESULT GetTaskTypeFromUrl(const char16_t* url, uint32_t* pType);
    HRESULT GetTaskTypeFromImportingFile(const char16_t* path, uint32_t* pType);

    // S_OK when text starts with "valdrun://" (any case) and is longer than it,
    // else S_FALSE; E_INVALIDARG for null. Interface thread.
    HRESULT IsValdrunPrivateUrl(const char16_t* text);
    // *pLink = the private link of url's UTF-8 bytes: S_OK. S_FALSE, nothing
    // written, for an empty url; E_INVALIDARG for a null url, or unless pLink is
    // non-null and null on entry. Interface thread.
    HRESULT MakeValdrunPrivateUrl(const char16_t* url, os::BSTR* pLink);
    // *pUrl = the URL the link decodes to, *pCodePage the code page the engine
    // detected in it: S_OK. S_FALSE (*pUrl null, *pCodePage -1) when the text
    // decodes to nothing; the engine's failure when it cannot detect one;
    // E_INVALIDARG for a null argument or a *pUrl set on entry. Interface thread.
    HRESULT ParseValdrunPrivateUrlEx(const char16_t* link, os::BSTR* pUrl, int32_t* pCodePage);
    // ParseValdrunPrivateUrlEx without the code page.
    HRESULT ParseValdrunPrivateUrl(const char16_t* link, os::BSTR* pUrl);
    // Feature 0: *pValue = VT_BOOL, true when url names a video-on-demand file
    // (IsVodUrl); S_OK. E_INVALIDARG for another feature or a null argument
    // (*pValue untouched). Interface thread.
    HRESULT GetUrlFeature(const char16_t* url, uint32_t feature, os::VARIANT* pValue);

    // The HTTP, FTP and HTTPS proxies of the session (settings), each the SOCKS
    // proxy where it names none, as three new proxy objects: S_OK. E_INVALIDARG
    // for a null pointer; a failed creation's code, nothing handed out. The
    // overload reads the process's proxy environment. Interface thread.
    HRESULT ReadIeProxy(IProxyInfo** ppHttp, IProxyInfo** ppFtp, IProxyInfo** ppHttps);
    HRESULT ReadIeProxy(const zk::win32::ie_proxy_setting& settings, IProxyInfo** ppHttp,
                        IProxyInfo** ppFtp, IProxyInfo** ppHttps);

    // The first min(length, 16) characters of the peer id the module folder's
    // peer identity library gives into pPeerId (the rest of its 16 bytes
    // untouched): S_OK. E_INVALIDARG for null. Interface thread.
    HRESULT GetPeerId(uint8_t* pPeerId);
    // *pId = the engine's process id: S_OK. E_FAIL when the engine has none or
    // refuses the call (not started, down); kEngineNotLoaded; E_INVALIDARG for
    // null. Interface thread.
    HRESULT GetEpProcessId(uint32_t* pId);

    // The engine's content-id store: a file's CID and GCID (20 bytes each),
    // size, path and flag are written, or the entries of a CID, a GCID or a path
    // deleted. S_OK; E_FAIL when the engine refuses; E_INVALIDARG for a null
    // argument. Interface thread.
    HRESULT SaveFileInfoToCidStore(const char16_t* path, uint64_t size, const uint8_t* cid,
                                   const uint8_t* gcid, uint32_t flag);
    HRESULT DeleteFileInfoFromCidStoreByCid(const uint8_t* cid);
    HRESULT DeleteFileInfoFromCidStoreByGcid(const uint8_t* gcid);
    HRESULT DeleteFileInfoFromCidStoreByPath(const char16_t* path);

    // *ppTransaction = a new idle transaction over the executor and the task
    // database: S_OK, or its creation's failure. E_INVALIDARG unless the pointer
    // is non-null and null on entry. Interface thread.
    HRESULT CreateStorageTransaction(IStorageTransaction** ppTransaction);
    // *ppChecker = a new checker of the paths (relative to folder, null: none)
    // whose checks run on the kernel's executor: S_OK, or its creation's failure
    // (E_INVALIDARG for a relative folder). E_INVALIDARG for null paths, a count
    // of 0, or unless ppChecker is non-null and null on entry. Interface thread.
    HRESULT CreateFileExistenceChecker(const char16_t* const* paths, uint32_t count,
                                       const char16_t* folder, IFileExistenceChecker** ppChecker);

private:
    // delete_from_cid_store_u with one of the three keys (selector 0 CID, 1
    // GCID, 2 path).
    HRESULT DeleteFromCidStore(const uint8_t* cid, const uint8_t* gcid, const char16_t* path,
                               uint32_t selector);

    os::IUnknown* const m_kernel;
    ITorvaneResources* const m_resources;
    CCommandProcessor* const m_executor;
    os::ComPtr<CKernelCommandExecutorHost> m_host GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
