/*
 * Folds only A to Z, by range and not by locale, so results don't depend on the process's
 * settings.
 */
#include "family/url/NarrowText.h"

namespace ZkTorvane {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

std::string ToLowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = LowerAscii(c);
    return lower;
}

bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
    // Folding keeps lengths, so different sizes can't match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace ZkTorvane
