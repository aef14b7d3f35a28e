// The order of VARIANT keys that sorting and grouping rely on (a subset of
// VarCmp): a strict weak order over every VARIANT, so std::sort never reads past
// its range and a sort puts equal keys side by side. Any thread.
//
// Types rank by VARTYPE before any value. Within a type: VT_EMPTY and VT_NULL are
// all equal; signed integers (VT_I1, VT_I2, VT_I4) by value; unsigned ones
// (VT_UI1, VT_UI4, VT_UI8) and VT_I8 as unsigned numbers, VT_ERROR by its code as
// an unsigned number; VT_BOOL false before true; VT_R8 on a 0.0001 grid (two
// doubles are equal when they fall in the same cell [k * 0.0001, (k + 1) * 0.0001),
// so equality never chains across cells), every NaN equal to the others and after
// every number; VT_BSTR by code unit over the whole length (a null string is
// empty); VT_UNKNOWN and VT_DISPATCH by pointer. A type outside the subset has
// only its rank.
#pragma once

#include "platform/com/Variant.h"

namespace os {

// -1 when a orders before b, 1 when after, 0 when equal.
int CompareVariant(const VARIANT& a, const VARIANT& b);
// True exactly when CompareVariant(a, b) answers 0.
bool VariantEquals(const VARIANT& a, const VARIANT& b);

}  // namespace os
