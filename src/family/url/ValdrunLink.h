// The kernel's helpers over private links ("valdrun://", see PrivateLink.h) for the
// P2SP family: recognising a link, decoding it with the code page the engine
// detects, and telling video-on-demand URLs. Interface thread (the engine call).
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/Result.h"

namespace ZkTorvane {

// True when the text starts with "valdrun://" (any case), the prefix alone
// included; false for null.
bool IsValdrunPrivateUrlPrefix(const char16_t* text);
// IsValdrunPrivateUrlPrefix as 1 or 0.
int IsValdrunPrivateUrlString(const char16_t* text);

// detect_codepage (text, bytes, code page): 0 without a call for a null text,
// else the engine's answer (EngineResultPending when it is not loaded).
int32_t DetectCodePageWithEngine(const char* text, uint32_t bytes, uint32_t* pCodePage);

// Decodes the link's body into 8-bit text, asks the engine's detect_codepage for its
// code page and converts the text to UTF-16 with it. The body's padding is made
// whole first: an escaped "%3D" counts as "=", a body with "=" ends in exactly
// "==" after its first one, and a body without one loses its trailing "\" and
// "/" and gets "==" (so a link that lost its padding, or gained a trailing
// separator, still decodes). S_OK with *pText and *pCodePage; E_INVALIDARG (both
// cleared, the code page to 0xFFFFFFFF) for null arguments or a text that
// decodes to nothing; the engine's load failure or E_FAIL when the engine or the
// conversion fails.
[[nodiscard]] HRESULT DecodeValdrunPrivateUrl(const char16_t* link, std::u16string* pText,
                                              uint32_t* pCodePage);

// 1 when the URL (decoded first when it is a private link), without its trailing
// spaces and lower-cased, names a video-on-demand file: it ends in ".zv" or
// ".zvod", or its part before the last "?" does, with something before the
// extension; else 0.
int IsVodUrl(const char16_t* url);

}  // namespace ZkTorvane
