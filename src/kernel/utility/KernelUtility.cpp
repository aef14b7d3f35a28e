/*
 * Checks the caller's arguments, passes the work to free helpers, the download engine or an
 * object's factory, and turns the outcome into an HRESULT. Results are mostly built in locals and
 * copied out last, so a failure hands out nothing half made. S_FALSE is a success code that means
 * no result, so callers of the private-link methods must compare with S_OK instead of using
 * SUCCEEDED. Beside its borrowed pointers the object keeps only m_host, which is made in the
 * constructor, given to file-existence checkers and cut in the destructor.
 */
#include "kernel/utility/KernelUtility.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/DownloadInterface.h"
#include "family/url/ValdrunLink.h"
#include "foundation/crypto/PeerIdReader.h"
#include "foundation/links/PrivateLink.h"
#include "foundation/links/ProxyInfo.h"
#include "kernel/utility/TaskTypes.h"
#include "platform/text/BstrOut.h"
#include "platform/text/Text.h"
#include "storage/StorageTransaction.h"
#include "storage/schema/TableVersionRegistry.h"
#include "task/file/FileExistenceChecker.h"

namespace ZkTorvane {
namespace {

// The byte length given to the engine for a CID and a GCID alike.
constexpr uint32_t kCidLength = 20;
constexpr uint32_t kPeerIdLength = 16;
constexpr uint32_t kUrlFeatureVod = 0;
// These selectors tell the engine which key a delete goes by, so each must be paired with the one
// key that is not null.
constexpr uint32_t kCidStoreByCid = 0;
constexpr uint32_t kCidStoreByGcid = 1;
constexpr uint32_t kCidStoreByPath = 2;

}  // namespace

// A host that could not be made is not reported here: m_host stays null, and
// CreateFileExistenceChecker answers E_OUTOFMEMORY for it later.
CKernelUtility::CKernelUtility(os::IUnknown* kernel, ITorvaneResources* resources,
                               CCommandProcessor* executor)
    : m_kernel(kernel),
      m_resources(resources),
      m_executor(executor),
      m_host(os::ComObject<CKernelCommandExecutorHost>::Create(executor)) {}

CKernelUtility::~CKernelUtility() {
    ZK_ASSERT_THREAD(m_thread);
    // Dropping our reference would not be enough, because a checker may hold its own and would
    // still reach the executor through it.
    if (m_host) m_host->Cut();
}

HRESULT CKernelUtility::GetTaskTypeFromUrl(const char16_t* url, uint32_t* pType) {
    ZK_ASSERT_THREAD(m_thread);
    // The namespace qualifier is needed: the bare name would find this member first and call
    // itself without end.
    return ZkTorvane::GetTaskTypeFromUrl(url, pType);
}

HRESULT CKernelUtility::GetTaskTypeFromImportingFile(const char16_t* path, uint32_t* pType) {
    ZK_ASSERT_THREAD(m_thread);
    return ZkTorvane::GetTaskTypeFromImportingFile(path, pType);
}

HRESULT CKernelUtility::IsValdrunPrivateUrl(const char16_t* text) {
    ZK_ASSERT_THREAD(m_thread);
    if (!text) return E_INVALIDARG;
    // The prefix alone is no link.
    const size_t prefixLength = sizeof(zk::win32::kPrivateLinkPrefix) - 1;
    return IsValdrunPrivateUrlPrefix(text) && os::StringLength(text) > prefixLength ? S_OK
                                                                                    : S_FALSE;
}

HRESULT CKernelUtility::MakeValdrunPrivateUrl(const char16_t* url, os::BSTR* pLink) {
    ZK_ASSERT_THREAD(m_thread);
    // A *pLink already set is refused, since writing over it would lose a string the caller still
    // has to free.
    if (!url || !pLink || *pLink) return E_INVALIDARG;
    if (!*url) return S_FALSE;
    const std::string bytes = os::ToUtf8(os::TextView(url));
    std::u16string link;
    zk::win32::MakePrivateLinkWide(&link, bytes.c_str());
    if (link.empty()) return E_FAIL;
    return os::CopyToBstrOut(link, pLink);
}

HRESULT CKernelUtility::ParseValdrunPrivateUrlEx(const char16_t* link, os::BSTR* pUrl,
                                                 int32_t* pCodePage) {
    ZK_ASSERT_THREAD(m_thread);
    // The pointers are tested before anything is written, so E_INVALIDARG from here leaves
    // *pCodePage as it was, while each later failure leaves it at -1.
    if (!link || !pUrl || *pUrl || !pCodePage) return E_INVALIDARG;
    *pCodePage = -1;
    // Decoded into locals, so that the code page is published only once the URL string has been
    // copied out.
    std::u16string url;
    uint32_t codePage = 0;
    HRESULT hr = DecodeValdrunPrivateUrl(link, &url, &codePage);
    // Its E_INVALIDARG, past the checks above, is a text that decodes to nothing.
    if (hr == E_INVALIDARG || (SUCCEEDED(hr) && url.empty())) return S_FALSE;
    if (FAILED(hr)) return hr;
    hr = os::CopyToBstrOut(url, pUrl);
    if (FAILED(hr)) return hr;
    *pCodePage = static_cast<int32_t>(codePage);
    return S_OK;
}

HRESULT CKernelUtility::ParseValdrunPrivateUrl(const char16_t* link, os::BSTR* pUrl) {
    ZK_ASSERT_THREAD(m_thread);
    // Only there to satisfy ParseValdrunPrivateUrlEx, which refuses a null code page pointer.
    int32_t codePage = 0;
    return ParseValdrunPrivateUrlEx(link, pUrl, &codePage);
}

HRESULT CKernelUtility::GetUrlFeature(const char16_t* url, uint32_t feature, os::VARIANT* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!url || !pValue || feature != kUrlFeatureVod) return E_INVALIDARG;
    // The VARIANT is overwritten without being cleared, so the caller must not pass one that still
    // owns a string or an object.
    pValue->vt = os::VT_BOOL;
    pValue->boolVal = IsVodUrl(url) ? os::VARIANT_TRUE : os::VARIANT_FALSE;
    return S_OK;
}

HRESULT CKernelUtility::ReadIeProxy(IProxyInfo** ppHttp, IProxyInfo** ppFtp, IProxyInfo** ppHttps) {
    ZK_ASSERT_THREAD(m_thread);
    // The temporary settings object lives until the overload returns, so passing it by reference
    // is enough.
    return ReadIeProxy(zk::win32::ie_proxy_setting(), ppHttp, ppFtp, ppHttps);
}

HRESULT CKernelUtility::ReadIeProxy(const zk::win32::ie_proxy_setting& settings,
                                    IProxyInfo** ppHttp, IProxyInfo** ppFtp, IProxyInfo** ppHttps) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppHttp || !ppFtp || !ppHttps) return E_INVALIDARG;
    // Read once, as the stand-by for each of the three. With "http=h:80 socks=s:1080", HTTP keeps
    // h:80 while FTP and HTTPS become s:1080. Where no SOCKS proxy is named either, the record
    // stays of type none and an object is still made for it.
    CProxyRecord socks;
    settings.get_socks_proxy(&socks);
    std::array<CProxyRecord, 3> records;
    settings.get_http_proxy(&records[0]);
    settings.get_ftp_proxy(&records[1]);
    settings.get_https_proxy(&records[2]);
    std::array<os::ComPtr<CProxyInfo>, 3> proxies;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].type == kProxyTypeNone) records[i] = socks;
        // Nothing is handed out unless all three are made; the made ones go with proxies.
        HRESULT hr = CProxyInfo::CreateFromProxyRecord(&records[i], proxies[i].Put());
        if (FAILED(hr)) return hr;
    }
    IProxyInfo** outs[] = {ppHttp, ppFtp, ppHttps};
    // Nothing can fail from here on. Detach passes each reference to the caller, who must release
    // it.
    for (size_t i = 0; i < proxies.size(); ++i)
        *outs[i] = static_cast<IProxyInfoSetting*>(proxies[i].Detach());
    return S_OK;
}

HRESULT CKernelUtility::GetPeerId(uint8_t* pPeerId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pPeerId) return E_INVALIDARG;
    // From the module folder by absolute path, the reader's default: the
    // executable's folder is the host's, not where this kernel's libraries are.
    std::string id;
    zk::win32::GetPeerId(&id, kPeerIdProductValue, nullptr);
    // No terminator is written and the length is not reported: a 10-character id fills 10 bytes
    // and still gives S_OK. A caller that needs to tell should fill the buffer beforehand.
    std::copy_n(id.begin(), std::min<size_t>(id.size(), kPeerIdLength), pPeerId);
    return S_OK;
}

HRESULT CKernelUtility::GetEpProcessId(uint32_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pId) return E_INVALIDARG;
    // Asked first so that an engine that is not loaded keeps its own code instead of becoming
    // E_FAIL below.
    HRESULT hr = CDownloadInterface::CheckLoaded();
    if (FAILED(hr)) return hr;
    // -1 is no process; the engine's other negative answers are refusals
    // (not started, down), never a process id.
    const int32_t id = CallEngine<&EngineFunctionTable::get_ep_process_id>();
    if (id < 0) return E_FAIL;
    *pId = static_cast<uint32_t>(id);
    return S_OK;
}

HRESULT CKernelUtility::SaveFileInfoToCidStore(const char16_t* path, uint64_t size,
                                               const uint8_t* cid, const uint8_t* gcid,
                                               uint32_t flag) {
    ZK_ASSERT_THREAD(m_thread);
    if (!path || !cid || !gcid) return E_INVALIDARG;
    const std::u16string_view text = os::TextView(path);
    // The path goes with its length in UTF-16 units. Any answer but TE_OK becomes E_FAIL, so the
    // engine's reason is not passed on.
    return CallEngine<&EngineFunctionTable::write_to_cid_store_u>(
               cid, kCidLength, gcid, kCidLength, size, text.data(),
               static_cast<uint32_t>(text.size()), flag) == TE_OK
               ? S_OK
               : E_FAIL;
}

HRESULT CKernelUtility::DeleteFileInfoFromCidStoreByCid(const uint8_t* cid) {
    ZK_ASSERT_THREAD(m_thread);
    if (!cid) return E_INVALIDARG;
    return DeleteFromCidStore(cid, nullptr, nullptr, kCidStoreByCid);
}

HRESULT CKernelUtility::DeleteFileInfoFromCidStoreByGcid(const uint8_t* gcid) {
    ZK_ASSERT_THREAD(m_thread);
    if (!gcid) return E_INVALIDARG;
    return DeleteFromCidStore(nullptr, gcid, nullptr, kCidStoreByGcid);
}

HRESULT CKernelUtility::DeleteFileInfoFromCidStoreByPath(const char16_t* path) {
    ZK_ASSERT_THREAD(m_thread);
    if (!path) return E_INVALIDARG;
    return DeleteFromCidStore(nullptr, nullptr, path, kCidStoreByPath);
}

// The shared end of the three deletes. A key not in use goes as null with length 0. TextView also
// gets a null path for the CID and GCID deletes, so this relies on it accepting null.
HRESULT CKernelUtility::DeleteFromCidStore(const uint8_t* cid, const uint8_t* gcid,
                                           const char16_t* path, uint32_t selector) {
    ZK_ASSERT_THREAD(m_thread);
    const std::u16string_view text = os::TextView(path);
    return CallEngine<&EngineFunctionTable::delete_from_cid_store_u>(
               cid, cid ? kCidLength : 0, gcid, gcid ? kCidLength : 0, path,
               static_cast<uint32_t>(text.size()), selector) == TE_OK
               ? S_OK
               : E_FAIL;
}

HRESULT CKernelUtility::CreateStorageTransaction(IStorageTransaction** ppTransaction) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppTransaction || *ppTransaction) return E_INVALIDARG;
    // m_kernel goes along for the transaction to hold, because the executor and the registry are
    // borrowed and must outlive it.
    return CStorageTransaction::CreateInstance(m_executor, m_resources->GetTableVersionRegistry(),
                                               ppTransaction, m_kernel);
}

HRESULT CKernelUtility::CreateFileExistenceChecker(const char16_t* const* paths, uint32_t count,
                                                   const char16_t* folder,
                                                   IFileExistenceChecker** ppChecker) {
    ZK_ASSERT_THREAD(m_thread);
    if (!paths || count == 0 || !ppChecker || *ppChecker) return E_INVALIDARG;
    if (!m_host) return E_OUTOFMEMORY;
    // The checker gets the host, not m_executor, so that the destructor's Cut reaches checkers
    // that are still held.
    return CFileExistenceChecker::Create(paths, count, folder, m_host.Get(), ppChecker);
}

}  // namespace ZkTorvane
