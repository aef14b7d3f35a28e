// Length-prefixed UTF-16 strings handed across interfaces: allocated by the
// callee, freed by the caller with SysFreeString.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace os {

using BSTR = char16_t*;

// A new string of len characters copied from text (zero-filled when text is null),
// terminated; null when memory is short or len passes 0x7FFFFFFF.
BSTR SysAllocStringLen(const char16_t* text, uint32_t len);
BSTR SysAllocString(std::u16string_view text);
void SysFreeString(BSTR s);
// Characters in s, 0 for null.
uint32_t SysStringLen(BSTR s);
// A copy of s's characters, embedded NULs included; empty for null.
std::u16string BstrToString(BSTR s);

}  // namespace os
