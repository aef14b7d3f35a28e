/*
 * Sorts a URL by offering it to the engine's P2SP, eD2k and magnet parsers in turn, and an
 * imported file by its last two extensions without opening it. A private link is decoded first,
 * and the parsers then see only the decoded text. Both entry points clear the answer before
 * deciding, so a failure past the argument check leaves 0 there and not an older type.
 */
#include "kernel/utility/TaskTypes.h"

#include <string>
#include <string_view>

#include "family/bt/BtDownloadHelper.h"
#include "family/helper/EngineParse.h"
#include "family/helper/EngineText.h"
#include "family/url/ValdrunLink.h"
#include "foundation/PathUtil.h"
#include "platform/text/Text.h"
#include "task/model/TaskBasicInterfaces.h"
#include "transfer_engine.h"

namespace ZkTorvane {
namespace {

constexpr uint32_t kNoCodePage = 0xFFFFFFFF;
constexpr uint32_t kNoTaskType = 0;
constexpr uint32_t kSchemeCapacity = 256;

// Parsing alone is not enough: the engine may parse a URL whose scheme it does not support, so the
// scheme is copied out of the record and put to it separately.
bool IsP2spUrl(const std::u16string& text, uint32_t codePage) {
    te_url_record record{};
    if (ParseUrlWithEngine(text.c_str(), codePage, &record) != TE_OK) return false;
    std::u16string scheme;
    if (!TakeEngineText(record.schema, kSchemeCapacity, record.schema_length, &scheme))
        return false;
    uint32_t supported = 0;
    return IsSchemaSupportedByEngine(scheme.c_str(), &supported) == TE_OK && supported != 0;
}

bool IsEd2kUrl(const std::u16string& text) {
    te_ed2k_url_record record{};
    return ParseEd2kUrlWithEngine(text.c_str(), &record) == TE_OK;
}

bool IsMagnetUrl(const std::u16string& text) {
    CBtDownloadHelper* helper = GetBtDownloadHelperInstance();
    // Needed only as the parser's output; the hash is dropped because the answer is just whether
    // parsing succeeded.
    uint8_t infoHash[20] = {};
    return helper && helper->ParseMagnetUrl(text.c_str(), infoHash) == S_OK;
}

bool Is(std::u16string_view extension, std::u16string_view expected) {
    return os::EqualsIgnoreCaseAscii(extension, expected);
}

}  // namespace

HRESULT GetTaskTypeFromUrl(const char16_t* url, uint32_t* pType) {
    if (!url || !pType) return E_INVALIDARG;
    *pType = kNoTaskType;
    std::u16string text(os::TextView(url));
    uint32_t codePage = kNoCodePage;
    if (IsValdrunPrivateUrlPrefix(url)) {
        // A link that does not decode leaves the text empty.
        (void)DecodeValdrunPrivateUrl(url, &text, &codePage);
        if (text.empty()) return E_FAIL;
    }
    // The order decides for text that more than one parser accepts: the first match wins. Only
    // this first parser takes the code page.
    if (IsP2spUrl(text, codePage)) {
        *pType = kTaskTypeP2sp;
    } else if (IsEd2kUrl(text)) {
        *pType = kTaskTypeEmule;
    } else if (IsMagnetUrl(text)) {
        *pType = kTaskTypeBt;
    } else {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT GetTaskTypeFromImportingFile(const char16_t* path, uint32_t* pType) {
    if (!path || !pType) return E_INVALIDARG;
    *pType = kNoTaskType;
    const std::u16string_view name = os::TextView(path);
    const std::u16string_view extension = zk::win32::FileExtensionOf(name);
    // The extension before the last one (empty when there is none).
    const std::u16string_view previous = zk::win32::FileExtensionOf(zk::win32::FileStemOf(name));
    // For "a.bt.vd" extension is "vd" and previous is "bt", which gives BitTorrent; "a.vd" has an
    // empty previous and falls through to P2SP.
    if (Is(extension, u"vd")) {
        *pType = Is(previous, u"bt")      ? kTaskTypeBt
                 : Is(previous, u"emule") ? kTaskTypeEmule
                                          : kTaskTypeP2sp;
    } else if (Is(extension, u"cfg") && Is(previous, u"vd")) {
        *pType = kTaskTypeP2sp;
    } else if (Is(extension, u"bc!")) {
        *pType = kTaskTypeBt;
    } else if (Is(extension, u"part")) {
        *pType = kTaskTypeEmule;
    } else {
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace ZkTorvane
