// ASCII case folding of narrow (8-bit) text, for the scheme, extension and link
// comparisons of the URL forms; bytes above 127 are left alone. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace ZkTorvane {

std::string ToLowerAscii(std::string_view text);
bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b);

}  // namespace ZkTorvane
