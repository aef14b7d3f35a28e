// The subset of VARIANT that crosses the kernel's interfaces: empty, null,
// integers, doubles, booleans, error codes, strings and object references. A VARIANT
// owns its string and its reference; VariantClear frees them.
#pragma once

#include <cstdint>

#include "platform/com/Dispatch.h"
#include "platform/text/Bstr.h"

namespace os {

using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_I1 = 16;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_UI8 = 21;

using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);

struct VARIANT {
    VARTYPE vt;
    uint16_t reserved1;
    uint16_t reserved2;
    uint16_t reserved3;
    union {
        int8_t cVal;
        int16_t iVal;
        int32_t lVal;
        uint32_t ulVal;
        int64_t llVal;
        uint64_t ullVal;
        double dblVal;
        uint8_t bVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
    };
};

// Sets VT_EMPTY without looking at the old contents.
void VariantInit(VARIANT* v);
// Frees the string or releases the reference, then VT_EMPTY. DISP_E_BADVARTYPE
// (contents left alone) for a type outside the subset.
HRESULT VariantClear(VARIANT* v);
// Clears dest, then makes it a copy of src with a string and a reference of its
// own. E_OUTOFMEMORY or DISP_E_BADVARTYPE leave dest VT_EMPTY.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

// Clears a VARIANT when it goes out of scope.
class ScopedVariant final {
public:
    ScopedVariant() { VariantInit(&m_v); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    ~ScopedVariant() { VariantClear(&m_v); }
    VARIANT* get() { return &m_v; }
    const VARIANT& value() const { return m_v; }

private:
    VARIANT m_v;
};

}  // namespace os
