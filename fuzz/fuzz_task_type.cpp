// Text from outside through the kernel's task-type services: a URL's type
// through the engine's parsers, the importing file's by its name, the private
// link decoder and the video-on-demand test never crash or over-read; a type is
// answered exactly with S_OK, a file's type ignores case, trailing spaces never
// change the video-on-demand answer of a text that is no link, and a link made
// of the text decodes back to it with or without its padding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzEngine.h"
#include "family/url/ValdrunLink.h"
#include "foundation/links/PrivateLink.h"
#include "kernel/utility/TaskTypes.h"
#include "platform/text/Text.h"

using namespace ZkTorvane;

namespace {

void CheckType(HRESULT hr, uint32_t type) {
    if (hr == S_OK ? (type < 1 || type > 3) : (hr != E_FAIL || type != 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zk::fuzz::StartEngineOrAbort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The text as the interfaces take it: up to its first NUL.
    std::u16string text = os::FromUtf8(bytes);
    text.resize(std::u16string_view(text.c_str()).size());

    uint32_t type = 9;
    CheckType(GetTaskTypeFromUrl(text.c_str(), &type), type);
    uint32_t fileType = 9;
    CheckType(GetTaskTypeFromImportingFile(text.c_str(), &fileType), fileType);
    uint32_t lowerType = 9;
    const std::u16string lower = os::ToLowerWString(text);
    CheckType(GetTaskTypeFromImportingFile(lower.c_str(), &lowerType), lowerType);
    if (lowerType != fileType) std::abort();

    std::u16string decoded;
    uint32_t codePage = 0;
    if (FAILED(DecodeValdrunPrivateUrl(text.c_str(), &decoded, &codePage)) &&
        (!decoded.empty() || codePage != 0xFFFFFFFF)) {
        std::abort();
    }

    const int vod = IsVodUrl(text.c_str());
    if (vod != 0 && vod != 1) std::abort();
    if (!IsValdrunPrivateUrlPrefix(text.c_str()) && IsVodUrl((text + u"  ").c_str()) != vod)
        std::abort();

    // The codec percent-decodes what it unwraps, so only texts without "%" come
    // back; our engine's code page detection takes U+FFFD for a sign of GBK.
    if (text.empty() || text.find_first_of(u"%\uFFFD") != std::u16string::npos) return 0;
    std::string link;
    zk::win32::MakePrivateLink(&link, os::ToUtf8(text).c_str());
    std::u16string bare = os::FromUtf8(link);
    while (bare.ends_with(u'=')) bare.pop_back();
    for (const std::u16string& form : {os::FromUtf8(link), bare, bare + u"/"}) {
        if (DecodeValdrunPrivateUrl(form.c_str(), &decoded, &codePage) != S_OK || decoded != text)
            std::abort();
    }
    return 0;
}
