// The engine's link and URL parsers as the helpers call them: each passes a text
// with its length and answers the engine's code, and PlainUrl turns a private link
// ("valdrun://") into the URL it carries first. Interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "transfer_engine.h"

namespace ZkTorvane {

// The text as given, or the URL a private link decodes to (empty when it decodes
// to nothing). Null is empty.
std::u16string PlainUrl(const char16_t* text);

// parse_url_u (url, characters, code page, record). -1 without a call for a null
// URL, and -1 when the engine answers 0 but leaves the record's host length at 0
// (nothing parsed); else the engine's answer.
int32_t ParseUrlWithEngine(const char16_t* url, uint32_t codePage, te_url_record* record);

// parse_ed2k_url_u (url, characters, record); -1 without a call for a null URL.
int32_t ParseEd2kUrlWithEngine(const char16_t* url, te_ed2k_url_record* record);

// is_support_schema on the text converted to the ANSI code page. -1 (the flag
// untouched) for a null text or one that does not convert: a conversion failure
// is not an answer the caller may read a flag from.
int32_t IsSchemaSupportedByEngine(const char16_t* text, uint32_t* pFlag);

}  // namespace ZkTorvane
