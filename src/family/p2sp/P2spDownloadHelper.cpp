/*
 * Turns URLs into records, text and file names by calling the engine, and maps import paths to
 * their data files. Link text first passes through PlainUrl in the parsing calls, so private and
 * plain links take the same route from there. Text coming back is written into a buffer whose
 * length argument carries the capacity in and the engine's length out, and that length is checked
 * before it sizes a string. The library must be loaded before a helper can be created; the methods
 * then run on the thread the checker guards.
 */
#include "family/p2sp/P2spDownloadHelper.h"

#include <algorithm>

#include "engine/DownloadInterface.h"
#include "family/helper/EngineParse.h"
#include "family/p2sp/import/P2spTaskImporter.h"
#include "family/url/UrlInfo.h"
#include "platform/text/BstrOut.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

constexpr uint32_t kUnlimited = 0xFFFFFFFF;

// The extension after the name's last '.', without it; empty when there is none.
std::u16string_view Extension(std::u16string_view name) {
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot + 1);
}

// Without a dot, rfind gives npos and substr returns the whole name, so a name with no extension
// comes back unchanged.
std::u16string_view WithoutExtension(std::u16string_view name) {
    return name.substr(0, name.rfind(u'.'));
}

}  // namespace

HRESULT CP2spDownloadHelper::Create(os::ComPtr<CP2spDownloadHelper>* pHelper) {
    if (!pHelper) return E_INVALIDARG;
    if (!CDownloadInterface::IsLoaded()) return kEngineNotLoaded;
    *pHelper = os::ComObject<CP2spDownloadHelper>::Create();
    return *pHelper ? S_OK : E_OUTOFMEMORY;
}

CP2spDownloadHelper* GetP2spDownloadHelperInstance() {
    static os::ComPtr<CP2spDownloadHelper> instance;
    // A failed Create leaves the pointer null, so the next call tries again; after a success the
    // static reference keeps the one helper alive.
    if (!instance) (void)CP2spDownloadHelper::Create(&instance);
    return instance.Get();
}

void CP2spDownloadHelper::SetOwner(IDownloadHelperOwner* owner) {
    ZK_ASSERT_THREAD(m_thread);
    m_owner = owner;
}

HRESULT CP2spDownloadHelper::CreateUrlInfoSetting(IUrlInfo** ppInfo) {
    ZK_ASSERT_THREAD(m_thread);
    return CUrlInfo::CreateFromRecord(nullptr, ppInfo);
}

HRESULT CP2spDownloadHelper::ParseUrl(const char16_t* url, IUrlInfo** ppInfo) {
    return ParseUrl(url, kUnlimited, ppInfo);
}

HRESULT CP2spDownloadHelper::ParseUrl(const char16_t* url, uint32_t codePage, IUrlInfo** ppInfo) {
    ZK_ASSERT_THREAD(m_thread);
    // An out pointer that already holds an object is refused, since overwriting it would lose the
    // caller's reference.
    if (!url || !ppInfo || *ppInfo) return E_INVALIDARG;
    te_url_record record{};
    const std::u16string plain = PlainUrl(url);
    if (ParseUrlWithEngine(plain.c_str(), codePage, &record) != TE_OK) return E_FAIL;
    return CUrlInfo::CreateFromRecord(&record, ppInfo);
}

HRESULT CP2spDownloadHelper::MakeUrl(IUrlInfo* info, os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    if (!info || !pText || *pText) return E_INVALIDARG;
    te_url_record record{};
    HRESULT hr = UrlInfoToRecord(info, &record);
    if (FAILED(hr)) return hr;
    // The engine's length is trusted only below the capacity it was given: one too
    // small answers the length it needs, which is tried once.
    uint32_t capacity = kTextCapacity;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::u16string text(capacity, u'\0');
        uint32_t length = capacity;
        const int32_t result =
            CallEngine<&EngineFunctionTable::url_info_to_str_u>(text.data(), &length, &record);
        // Equality counts as too small: a 1024-character text in the first buffer goes round again
        // with 1025, where 1024 is below the capacity.
        if (result == TE_OK && length < capacity) {
            text.resize(length);
            return os::CopyToBstrOut(text, pText);
        }
        // Only success with a full buffer or the too-small answer earns another pass, and the
        // length limit bounds the next allocation.
        if ((result != TE_OK && result != TE_ERROR_BUFFER_TOO_SMALL) || length >= kMaxUrlText)
            return E_FAIL;
        // Taking the larger value makes the buffer grow even if the engine names a length below
        // the current capacity; a reported 1231 gives 1232.
        capacity = std::max(length, capacity) + 1;
    }
    return E_FAIL;
}

HRESULT CP2spDownloadHelper::IsSchemaSupported(const char16_t* text) {
    ZK_ASSERT_THREAD(m_thread);
    if (!text) return E_INVALIDARG;
    uint32_t flag = 0;
    const int32_t result = IsSchemaSupportedByEngine(text, &flag);
    // The flag means something only after TE_OK; a pending or failed call must not be read as an
    // unsupported scheme.
    if (result == TE_OK) return flag ? S_OK : S_FALSE;
    return result == TE_RESULT_PENDING ? E_PENDING : E_FAIL;
}

HRESULT CP2spDownloadHelper::ParseFileNameFromUrlPath(const char16_t* url, os::BSTR* pText) {
    return ParseFileNameFromUrlPathEx(url, kUnlimited, pText);
}

HRESULT CP2spDownloadHelper::ParseFileNameFromUrlPathEx(const char16_t* url, uint32_t codePage,
                                                        os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    if (!url || !pText || *pText) return E_INVALIDARG;
    const std::u16string plain = PlainUrl(url);
    std::u16string name(kTextCapacity, u'\0');
    uint32_t length = kTextCapacity;
    // A refusal's length is the room the engine wanted, not what it wrote.
    if (CallEngine<&EngineFunctionTable::parse_filename_u>(name.data(), &length, plain.data(),
                                                           static_cast<uint32_t>(plain.size()),
                                                           codePage) != TE_OK) {
        return E_FAIL;
    }
    // The buffer was filled with zeros to its full capacity, so the name is cut to the reported
    // length, and the minimum keeps resize from ever extending it.
    name.resize(std::min(length, kTextCapacity));
    return os::CopyToBstrOut(name, pText);
}

HRESULT CP2spDownloadHelper::CreateTaskImporter(const char16_t* path,
                                                IP2spTaskImporter** ppImporter) {
    ZK_ASSERT_THREAD(m_thread);
    if (!path) return E_INVALIDARG;
    return CP2spTaskImporter::Create(P2spImportDataFilePath(os::TextView(path)), this, ppImporter);
}

std::u16string P2spImportDataFilePath(std::u16string_view path) {
    // Splitting off the folder first keeps its dots out of the extension search: "/d.vd/movie" has
    // the name "movie" and is returned as given.
    const size_t slash = path.find_last_of(u"/\\");
    const size_t nameAt = slash == std::u16string_view::npos ? 0 : slash + 1;
    const std::u16string_view folder = path.substr(0, nameAt);
    std::u16string_view name = path.substr(nameAt);
    // "movie.avi.vd.cfg" loses "cfg" here and "vd" at the end, leaving "movie.avi";
    // "movie.avi.cfg" shows "avi" after the first cut, so the original path is returned whole.
    if (os::EqualsIgnoreCaseAscii(Extension(name), u"cfg")) {
        name = WithoutExtension(name);
        if (!os::EqualsIgnoreCaseAscii(Extension(name), u"vd")) return std::u16string(path);
    } else if (!os::EqualsIgnoreCaseAscii(Extension(name), u"vd")) {
        return std::u16string(path);
    }
    // A name that is all extension would leave the folder as the data file.
    if (WithoutExtension(name).empty()) return std::u16string(path);
    std::u16string data(folder);
    data += WithoutExtension(name);
    return data;
}

}  // namespace ZkTorvane
