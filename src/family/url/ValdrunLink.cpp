#include "family/url/ValdrunLink.h"

#include <string_view>

#include "engine/DownloadInterface.h"
#include "family/url/NarrowText.h"
#include "family/url/UrlParts.h"
#include "foundation/links/PrivateLink.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

constexpr uint32_t kNoCodePage = 0xFFFFFFFF;

bool EndsWithVodExtension(std::string_view text) {
    const std::string lower = ToLowerAscii(text);
    return lower.ends_with(".zv") || lower.ends_with(".zvod");
}

}  // namespace

int IsValdrunPrivateUrlString(const char16_t* text) {
    const std::u16string_view view = os::TextView(text);
    const std::u16string_view prefix = u"valdrun://";
    return view.size() >= prefix.size() &&
                   os::EqualsIgnoreCaseAscii(view.substr(0, prefix.size()), prefix)
               ? 1
               : 0;
}

HRESULT DecodeValdrunPrivateUrl(const char16_t* link, std::u16string* pText, uint32_t* pCodePage) {
    if (!pText || !pCodePage) return E_INVALIDARG;
    pText->clear();
    *pCodePage = kNoCodePage;
    std::string narrow;
    zk::win32::ParsePrivateLinkWide(&narrow, link);
    if (narrow.empty()) return E_INVALIDARG;
    HRESULT hr = CDownloadInterface::CheckLoaded();
    if (FAILED(hr)) return hr;
    uint32_t codePage = 0;
    if (CDownloadInterface::Functions().detect_codepage(
            narrow.data(), static_cast<uint32_t>(narrow.size()), &codePage) != TE_OK) {
        return E_FAIL;
    }
    std::optional<std::u16string> wide = os::FromCodePage(codePage, narrow);
    if (!wide) return E_FAIL;
    *pText = std::move(*wide);
    *pCodePage = codePage;
    return S_OK;
}

int IsVodUrl(const char16_t* url) {
    std::u16string decoded;
    std::u16string_view text = os::TextView(url);
    if (IsValdrunPrivateUrlString(url)) {
        uint32_t codePage = 0;
        if (FAILED(DecodeValdrunPrivateUrl(url, &decoded, &codePage))) return 0;
        text = decoded;
    }
    const std::string narrow = os::ToUtf8(text);
    CUrlParts parts;
    if (ParseUrl(narrow, &parts) && EndsWithVodExtension(parts.path)) return 1;
    return EndsWithVodExtension(std::string_view(narrow).substr(0, narrow.find('?'))) ? 1 : 0;
}

}  // namespace ZkTorvane
