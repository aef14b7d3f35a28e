#include "platform/com/VariantCompare.h"

#include <cmath>
#include <functional>
#include <string_view>

namespace os {
namespace {

template <class T>
int Sign(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The grid cell of a double: a non-decreasing function of its value, so cells
// order as the values do. Infinities and values too large to scale keep their
// own cells at the ends.
double GridCell(double value) { return std::floor(value * 10000.0); }

int CompareDoubles(double a, double b) {
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    if (aNan || bNan) return Sign(aNan, bNan);
    return Sign(GridCell(a), GridCell(b));
}

std::u16string_view View(BSTR s) {
    return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view();
}

}  // namespace

int CompareVariant(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) return Sign(a.vt, b.vt);
    switch (a.vt) {
        case VT_I1:
            return Sign(a.cVal, b.cVal);
        case VT_I2:
            return Sign(a.iVal, b.iVal);
        case VT_I4:
            return Sign(a.lVal, b.lVal);
        case VT_UI1:
            return Sign(a.bVal, b.bVal);
        case VT_UI4:
            return Sign(a.ulVal, b.ulVal);
        case VT_ERROR:
            return Sign(static_cast<uint32_t>(a.scode), static_cast<uint32_t>(b.scode));
        case VT_I8:  // the views' sizes and times: unsigned, as their columns are read
        case VT_UI8:
            return Sign(a.ullVal, b.ullVal);
        case VT_BOOL:
            return Sign(a.boolVal != 0, b.boolVal != 0);
        case VT_R8:
            return CompareDoubles(a.dblVal, b.dblVal);
        case VT_BSTR: {
            const int c = View(a.bstrVal).compare(View(b.bstrVal));
            return Sign(c, 0);
        }
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            const std::less<const void*> less;
            return less(a.punkVal, b.punkVal) ? -1 : (less(b.punkVal, a.punkVal) ? 1 : 0);
        }
        default:
            return 0;
    }
}

bool VariantEquals(const VARIANT& a, const VARIANT& b) { return CompareVariant(a, b) == 0; }

}  // namespace os
