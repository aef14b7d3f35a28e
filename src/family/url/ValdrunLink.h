// The kernel's helpers over private links ("valdrun://", see PrivateLink.h) for the
// P2SP family: recognising a link, decoding it with the code page the engine
// detects, and telling video-on-demand URLs. Interface thread (the engine call).
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/Result.h"

namespace ZkTorvane {

// 1 when the text starts with "valdrun://" (any case), else 0; 0 for null.
int IsValdrunPrivateUrlString(const char16_t* text);

// Decodes the link's body into 8-bit text, asks the engine's detect_codepage for its
// code page and converts the text to UTF-16 with it. S_OK with *pText and
// *pCodePage; E_INVALIDARG (both cleared, the code page to 0xFFFFFFFF) for null
// arguments or a text that decodes to nothing; the engine's load failure or E_FAIL
// when the engine or the conversion fails.
[[nodiscard]] HRESULT DecodeValdrunPrivateUrl(const char16_t* link, std::u16string* pText,
                                              uint32_t* pCodePage);

// 1 when the URL (decoded first when it is a private link) names a video-on-demand
// file: its lower-cased path, or its part before "?", ends in ".zv" or ".zvod".
int IsVodUrl(const char16_t* url);

}  // namespace ZkTorvane
