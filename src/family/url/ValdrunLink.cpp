#include "family/url/ValdrunLink.h"

#include <string_view>

#include "engine/DownloadInterface.h"
#include "foundation/links/PrivateLink.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

constexpr uint32_t kNoCodePage = 0xFFFFFFFF;
constexpr std::u16string_view kPrefix = u"valdrun://";

// Longer than the extension, so that a bare ".zv" names no file.
bool EndsWithVodExtension(std::u16string_view text) {
    return (text.size() > 3 && text.ends_with(u".zv")) ||
           (text.size() > 5 && text.ends_with(u".zvod"));
}

// The body with its escaped "=" unescaped and its padding made whole. Unescaped
// first: a body padded "%3D%3D" padded again would end in "====", which decodes
// to nothing. "%2B" and "%2F" stay for the link codec, which unescapes them
// after cutting a trailing "/": an escaped "/" is a base64 digit, not a separator.
std::u16string PaddedBody(std::u16string_view body) {
    std::u16string padded;
    padded.reserve(body.size() + 2);
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == u'%' && i + 2 < body.size() && body[i + 1] == u'3' &&
            os::ToLowerAscii(body[i + 2]) == u'd') {
            padded.push_back(u'=');
            i += 2;
        } else {
            padded.push_back(body[i]);
        }
    }
    if (const size_t equals = padded.find(u'='); equals != std::u16string::npos) {
        padded.resize(equals + 1);
    } else {
        while (!padded.empty() && (padded.back() == u'/' || padded.back() == u'\\'))
            padded.pop_back();
        padded.push_back(u'=');
    }
    padded.push_back(u'=');
    return padded;
}

}  // namespace

bool IsValdrunPrivateUrlPrefix(const char16_t* text) {
    const std::u16string_view view = os::TextView(text);
    return view.size() >= kPrefix.size() &&
           os::EqualsIgnoreCaseAscii(view.substr(0, kPrefix.size()), kPrefix);
}

int IsValdrunPrivateUrlString(const char16_t* text) {
    return IsValdrunPrivateUrlPrefix(text) ? 1 : 0;
}

int32_t DetectCodePageWithEngine(const char* text, uint32_t bytes, uint32_t* pCodePage) {
    if (!text) return 0;
    return CallEngine<&EngineFunctionTable::detect_codepage>(text, bytes, pCodePage);
}

HRESULT DecodeValdrunPrivateUrl(const char16_t* link, std::u16string* pText, uint32_t* pCodePage) {
    if (!pText || !pCodePage) return E_INVALIDARG;
    pText->clear();
    *pCodePage = kNoCodePage;
    if (!IsValdrunPrivateUrlPrefix(link)) return E_INVALIDARG;
    const std::u16string_view view = os::TextView(link);
    const std::u16string padded =
        std::u16string(view.substr(0, kPrefix.size())) + PaddedBody(view.substr(kPrefix.size()));
    std::string narrow;
    zk::win32::ParsePrivateLinkWide(&narrow, padded.c_str());
    if (narrow.empty()) return E_INVALIDARG;
    HRESULT hr = CDownloadInterface::CheckLoaded();
    if (FAILED(hr)) return hr;
    uint32_t codePage = 0;
    if (DetectCodePageWithEngine(narrow.data(), static_cast<uint32_t>(narrow.size()), &codePage) !=
        TE_OK) {
        return E_FAIL;
    }
    std::optional<std::u16string> wide = os::FromCodePage(codePage, narrow);
    if (!wide) return E_FAIL;
    *pText = std::move(*wide);
    *pCodePage = codePage;
    return S_OK;
}

int IsVodUrl(const char16_t* url) {
    std::u16string text(os::TextView(url));
    if (IsValdrunPrivateUrlPrefix(url)) {
        uint32_t codePage = 0;
        if (FAILED(DecodeValdrunPrivateUrl(url, &text, &codePage))) return 0;
    }
    while (!text.empty() && text.back() == u' ') text.pop_back();
    text = os::ToLowerWString(text);
    if (EndsWithVodExtension(text)) return 1;
    const size_t query = text.rfind(u'?');
    if (query == std::u16string::npos) return 0;
    return EndsWithVodExtension(std::u16string_view(text).substr(0, query)) ? 1 : 0;
}

}  // namespace ZkTorvane
