// Handing a text out through a BSTR out-parameter, as every text getter of an
// interface does. Any thread.
#pragma once

#include <string_view>

#include "platform/base/Result.h"
#include "platform/text/Bstr.h"

namespace os {

// A new copy of text in *pOut. E_INVALIDARG (nothing written) unless pOut is
// non-null and points to null; E_OUTOFMEMORY when the copy cannot be made.
[[nodiscard]] inline HRESULT CopyToBstrOut(std::u16string_view text, BSTR* pOut) {
    if (!pOut || *pOut) return E_INVALIDARG;
    BSTR copy = SysAllocString(text);
    if (!copy) return E_OUTOFMEMORY;
    *pOut = copy;
    return S_OK;
}

}  // namespace os
