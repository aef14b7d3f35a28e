/*
 * Confines connections to this machine when an environment switch says so, by exact comparison of
 * host strings. HostOf lower-cases what it extracts because IsLoopbackHost folds no case itself.
 */
#include "LoopbackRule.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace te {

bool LoopbackOnly() {
    const char* value = std::getenv("TE_LOOPBACK_ONLY");
    // The comparison is textual, so "false" or "00" turns the rule on too.
    return value && *value && std::strcmp(value, "0") != 0;
}

std::string HostOf(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) return {};
    std::string host;
    char* part = nullptr;
    // The flag lets a URL whose scheme libcurl does not support still yield its host.
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(parsed);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return host;
}

bool IsLoopbackHost(const std::string& host) {
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

}  // namespace te
