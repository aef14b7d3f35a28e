#include "family/url/UrlParts.h"

#include "family/url/UrlScheme.h"

namespace ZkTorvane {
bool ParseDecimal(std::string_view text, uint32_t max, uint32_t* pValue) {
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint32_t(c - '0');
        if (value > max) return false;
    }
    *pValue = static_cast<uint32_t>(value);
    return true;
}

int ParseHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const bool escape = text[i] == '%' && i + 2 < text.size();
        const int high = escape ? ParseHexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? ParseHexDigit(text[i + 2]) : -1;
        if (low >= 0) {
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool ParseUrl(std::string_view url, CUrlParts* pParts) {
    *pParts = CUrlParts{};
    if (url.empty()) return true;
    const size_t start = url.find_first_not_of(" \t");
    url = start == std::string_view::npos ? std::string_view() : url.substr(start);

    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return false;
    const size_t authorityStart = schemeEnd + 3;
    pParts->scheme = std::string(url.substr(0, authorityStart));

    const size_t slash = url.find('/', authorityStart);
    if (slash == authorityStart) return false;
    const size_t authorityEnd = slash == std::string_view::npos ? url.size() : slash;
    std::string_view hostPart = url.substr(authorityStart, authorityEnd - authorityStart);

    if (const size_t at = hostPart.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = hostPart.substr(0, at);
        const size_t colon = userInfo.find(':');
        pParts->user = PercentDecode(userInfo.substr(0, colon));
        if (colon != std::string_view::npos) {
            pParts->password = PercentDecode(userInfo.substr(colon + 1));
        }
        hostPart = hostPart.substr(at + 1);
    }

    if (const size_t colon = hostPart.find(':'); colon != std::string_view::npos) {
        if (!ParseDecimal(hostPart.substr(colon + 1), kMaxUrlPort, &pParts->port)) return false;
        hostPart = hostPart.substr(0, colon);
    } else {
        pParts->port = DefaultPortForScheme(UrlSchemeFromPrefix(pParts->scheme));
    }
    pParts->host = std::string(hostPart);

    if (slash == std::string_view::npos) {
        pParts->path = "/";
    } else {
        const size_t hash = url.find('#', slash);
        pParts->path =
            std::string(url.substr(slash, hash == std::string_view::npos ? hash : hash - slash));
    }
    return true;
}

}  // namespace ZkTorvane
