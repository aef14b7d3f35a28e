// A narrow-text URL split into its parts, for the P2SP family and the offline
// link forms. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ZkTorvane {

constexpr uint32_t kMaxUrlPort = 65535;

struct CUrlParts {
    std::string scheme;  // with its "://", letters as given
    std::string user;
    std::string password;
    std::string host;
    uint32_t port = 0;
    std::string path;
    std::string fileName;  // never filled by ParseUrl
};

// Splits scheme://[user[:password]@]host[:port][/path][#fragment]. True and the
// parts on success; an empty URL gives empty parts and true. False (parts left
// partly written) without "://" or with it at the start, with an empty authority
// before a "/", with a port that is not all digits or above 65535. User and
// password are percent-decoded; host and path are not; the fragment is dropped.
// Without a port the scheme's default port is used; a "/" path when none is given.
bool ParseUrl(std::string_view url, CUrlParts* pParts);

// Each "%" followed by two hexadecimal digits becomes the byte they spell; every
// other character, any other "%" among them, is copied.
std::string PercentDecode(std::string_view text);

// Decimal digits only, an empty text being 0; false for any other character or a
// value above max, checked digit by digit so that no run of digits can wrap.
bool ParseDecimal(std::string_view text, uint32_t max, uint32_t* pValue);

// 0-15 for "0"-"9", "A"-"F", "a"-"f"; -1 otherwise.
int ParseHexDigit(char c);

}  // namespace ZkTorvane
