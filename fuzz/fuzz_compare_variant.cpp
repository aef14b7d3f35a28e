// Random VARIANT triples of every type of the subset (and some outside it),
// doubles near one another, NaNs, infinities and strings with embedded zeros:
// CompareVariant is irreflexive, antisymmetric and transitive, for its order
// and for its equality, and VariantEquals answers exactly where it gives 0.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/com/VariantCompare.h"

namespace {

constexpr os::VARTYPE kTypes[] = {os::VT_EMPTY, os::VT_NULL, os::VT_I2,    os::VT_I4,
                                  os::VT_R8,    os::VT_BSTR, os::VT_ERROR, os::VT_BOOL,
                                  os::VT_I1,    os::VT_UI1,  os::VT_UI4,   os::VT_I8,
                                  os::VT_UI8,   os::VT_R8,   os::VT_BSTR,  77};

// Reads one VARIANT: a type byte, then 8 value bytes (a double's low byte
// scaled to lie near 0.5, so grid cells meet), or up to 3 string units.
void Read(const uint8_t*& data, size_t& size, os::VARIANT* pV) {
    os::VariantInit(pV);
    if (size < 9) return;
    pV->vt = kTypes[data[0] % std::size(kTypes)];
    uint64_t bits = 0;
    std::memcpy(&bits, data + 1, sizeof(bits));
    data += 9;
    size -= 9;
    if (pV->vt == os::VT_BSTR) {
        const char16_t text[3] = {char16_t(bits & 3), char16_t((bits >> 8) & 3),
                                  char16_t((bits >> 16) & 3)};
        pV->bstrVal = os::SysAllocStringLen(text, static_cast<uint32_t>((bits >> 24) % 4));
    } else if (pV->vt == os::VT_R8 && (bits >> 63)) {
        pV->dblVal = 0.5 + static_cast<double>(bits & 0xFF) * 0.00001;
    } else {
        pV->ullVal = bits;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    os::VARIANT v[3];
    for (os::VARIANT& one : v) Read(data, size, &one);
    for (const os::VARIANT& a : v) {
        if (os::CompareVariant(a, a) != 0) std::abort();
        for (const os::VARIANT& b : v) {
            const int ab = os::CompareVariant(a, b);
            if (ab < -1 || ab > 1 || ab != -os::CompareVariant(b, a)) std::abort();
            if (os::VariantEquals(a, b) != (ab == 0)) std::abort();
            for (const os::VARIANT& c : v) {
                const int bc = os::CompareVariant(b, c);
                const int ac = os::CompareVariant(a, c);
                if (ab < 0 && bc < 0 && ac >= 0) std::abort();
                if (ab == 0 && bc == 0 && ac != 0) std::abort();
                if (ab == 0 && bc < 0 && ac >= 0) std::abort();
            }
        }
    }
    for (os::VARIANT& one : v) (void)os::VariantClear(&one);
    return 0;
}
