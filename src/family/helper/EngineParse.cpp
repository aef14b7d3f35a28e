/*
 * Wraps the engine's link parsers with null checks and explicit text lengths, so a null argument
 * gives -1 without an engine call. The parse functions pass their text on undecoded, so a private
 * link has to go through PlainUrl first.
 */
#include "family/helper/EngineParse.h"

#include <optional>

#include "engine/DownloadInterface.h"
#include "family/helper/HelperText.h"
#include "family/url/ValdrunLink.h"
#include "platform/text/Text.h"

namespace ZkTorvane {

std::u16string PlainUrl(const char16_t* text) {
    if (!IsValdrunPrivateUrlString(text)) return std::u16string(os::TextView(text));
    std::u16string decoded;
    uint32_t codePage = 0;
    // A link that does not decode leaves the text empty, which every parse refuses.
    (void)DecodeValdrunPrivateUrl(text, &decoded, &codePage);
    return decoded;
}

int32_t ParseUrlWithEngine(const char16_t* url, uint32_t codePage, te_url_record* record) {
    if (!url || !record) return -1;
    const std::u16string_view text = os::TextView(url);
    const int32_t result = CallEngine<&EngineFunctionTable::parse_url_u>(
        text.data(), static_cast<uint32_t>(text.size()), codePage, record);
    // The host length is looked at only after TE_OK. A caller that sees TE_OK can therefore count
    // on a non-empty host.
    if (result == TE_OK && record->host_length == 0) return -1;
    return result;
}

int32_t ParseEd2kUrlWithEngine(const char16_t* url, te_ed2k_url_record* record) {
    if (!url || !record) return -1;
    const std::u16string_view text = os::TextView(url);
    return CallEngine<&EngineFunctionTable::parse_ed2k_url_u>(
        text.data(), static_cast<uint32_t>(text.size()), record);
}

int32_t IsSchemaSupportedByEngine(const char16_t* text, uint32_t* pFlag) {
    if (!text || !pFlag) return -1;
    const std::optional<std::string> ansi = ConvertWideToAnsi(os::TextView(text));
    if (!ansi) return -1;
    // The length is that of the converted bytes, which can differ from the number of UTF-16 units
    // in the input.
    return CallEngine<&EngineFunctionTable::is_support_schema>(
        ansi->data(), static_cast<uint32_t>(ansi->size()), pFlag);
}

}  // namespace ZkTorvane
