/*
 * Builds the BitTorrent side objects, handing each a pointer to this helper, and holds or forwards
 * the settings they share. Settings of the task manager go straight to the owner, so SetOwner must
 * run first: without an owner those four calls return E_FAIL. The magnet folder is the one setting
 * kept here, and it works without an owner. Magnet links are turned into plain text first, then
 * either parsed by the engine or passed on to a new downloader.
 */
#include "family/bt/BtDownloadHelper.h"

#include "engine/DownloadInterface.h"
#include "family/bt/import/BtTaskImporter.h"
#include "family/bt/magnet/BtMagnetDownloader.h"
#include "family/bt/torrent/BtSeedFileParser.h"
#include "family/helper/EngineParse.h"
#include "family/helper/HelperText.h"
#include "platform/text/BstrOut.h"
#include "platform/text/Text.h"

namespace ZkTorvane {

HRESULT CBtDownloadHelper::Create(os::ComPtr<CBtDownloadHelper>* pHelper) {
    if (!pHelper) return E_INVALIDARG;
    if (!CDownloadInterface::IsLoaded()) return kEngineNotLoaded;
    *pHelper = os::ComObject<CBtDownloadHelper>::Create();
    return *pHelper ? S_OK : E_OUTOFMEMORY;
}

CBtDownloadHelper* GetBtDownloadHelperInstance() {
    // The static reference keeps the helper alive until the process ends. A failed Create leaves
    // it null, so a call made before the engine is loaded returns null and a later one can still
    // succeed.
    static os::ComPtr<CBtDownloadHelper> instance;
    if (!instance) (void)CBtDownloadHelper::Create(&instance);
    return instance.Get();
}

void CBtDownloadHelper::SetOwner(IDownloadHelperOwner* owner) {
    ZK_ASSERT_THREAD(m_thread);
    m_owner = owner;
}

HRESULT CBtDownloadHelper::CreateSeedFileParser(const char16_t* path,
                                                IBtSeedFileParser** ppParser) {
    ZK_ASSERT_THREAD(m_thread);
    return CBtSeedFileParser::Create(path, this, ppParser);
}

HRESULT CBtDownloadHelper::SetConfigurationFilePath(const char16_t* path) {
    ZK_ASSERT_THREAD(m_thread);
    if (!path) return E_INVALIDARG;
    if (!m_owner) return E_FAIL;
    std::u16string folder(os::TextView(path));
    // "/cfg/bt" becomes "/cfg/bt/", while "/cfg/bt/" stays as it is. An empty path must stay
    // empty, since adding the separator would turn it into the root folder.
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
    m_owner->SetBtConfigurationFilePath(folder);
    return S_OK;
}

HRESULT CBtDownloadHelper::GetConfigurationFilePath(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    // A text already held in *pText would be overwritten and leaked, so the caller must pass it in
    // as null.
    if (!pText || *pText) return E_INVALIDARG;
    if (!m_owner) return E_FAIL;
    return os::CopyToBstrOut(m_owner->GetBtConfigurationFilePath(), pText);
}

HRESULT CBtDownloadHelper::CreateTaskImporter(const char16_t* seedFile, const char16_t* rootPath,
                                              IBtTaskImporter** ppImporter) {
    ZK_ASSERT_THREAD(m_thread);
    if (!seedFile || !rootPath || !ppImporter || *ppImporter) return E_INVALIDARG;
    // Callers see just two results here: each failure code of the importer becomes E_FAIL and each
    // success code becomes S_OK.
    return SUCCEEDED(CBtTaskImporter::Create(std::u16string(os::TextView(seedFile)),
                                             std::u16string(os::TextView(rootPath)), this,
                                             ppImporter))
               ? S_OK
               : E_FAIL;
}

HRESULT CBtDownloadHelper::SetScheduledSeedingPeriod(uint32_t seconds) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_owner) return E_FAIL;
    m_owner->SetScheduledSeedingPeriod(seconds);
    return S_OK;
}

HRESULT CBtDownloadHelper::GetScheduledSeedingPeriod(uint32_t* pSeconds) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSeconds) return E_INVALIDARG;
    if (!m_owner) return E_FAIL;
    *pSeconds = m_owner->GetScheduledSeedingPeriod();
    return S_OK;
}

HRESULT CBtDownloadHelper::ParseMagnetUrl(const char16_t* url, uint8_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!url || !pId) return E_INVALIDARG;
    const std::u16string plain = PlainUrl(url);
    // The engine writes into a local array, so pId keeps its old bytes when the link is refused.
    uint8_t id[20] = {};
    if (CallEngine<&EngineFunctionTable::parse_magnet_url_u>(
            plain.data(), static_cast<uint32_t>(plain.size()), id) != TE_OK) {
        return S_FALSE;
    }
    std::copy(std::begin(id), std::end(id), pId);
    return S_OK;
}

HRESULT CBtDownloadHelper::SetMagnetDownloadSavePath(const char16_t* path) {
    ZK_ASSERT_THREAD(m_thread);
    if (!path) return E_INVALIDARG;
    // The comparison uses the normalised form, so a path that differs only in its trailing
    // separators counts as unchanged.
    std::u16string folder = NormalizeTrailingBackslash(os::TextView(path), true);
    if (folder == m_magnetSavePath) return S_FALSE;
    m_magnetSavePath = std::move(folder);
    return S_OK;
}

HRESULT CBtDownloadHelper::GetMagnetDownloadSavePath(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_magnetSavePath, pText);
}

HRESULT CBtDownloadHelper::CreateMagnetDownloader(const char16_t* url, const char16_t* fileName,
                                                  IBtMagnetDownloader** ppDownloader) {
    ZK_ASSERT_THREAD(m_thread);
    if (!url || !ppDownloader || *ppDownloader) return E_INVALIDARG;
    std::u16string plain = PlainUrl(url);
    const std::u16string name(os::TextView(fileName));
    // With a file name the link is not parsed here, and the downloader gets null in place of the
    // info hash.
    if (!name.empty())
        return CBtMagnetDownloader::Create(std::move(plain), name, nullptr, this, ppDownloader);
    uint8_t infoHash[20] = {};
    // A refused link gives S_FALSE, which is a success code, so the test must be against S_OK;
    // FAILED would let an all-zero hash through.
    if (ParseMagnetUrl(url, infoHash) != S_OK) return E_FAIL;
    return CBtMagnetDownloader::Create(std::move(plain), std::u16string(), infoHash, this,
                                       ppDownloader);
}

}  // namespace ZkTorvane
