// Proxy strings from outside: the proxy-list parser and the translation of
// proxy environment variables never crash, and every filled record has a server.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "foundation/links/ProxySetting.h"
#include "platform/text/Text.h"

using namespace zk::win32;

namespace {

void Check(const ProxyRecords& r) {
    for (const ZkTorvane::CProxyRecord* p : {&r.http, &r.ftp, &r.https, &r.socks}) {
        if (p->type > 3 || (p->server.empty() && (p->type != 0 || p->port != 0))) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ProxyRecords records;
    ParseProxyList(os::FromUtf8(text), &records);
    Check(records);

    // The same bytes as the values of the proxy variables, one per line.
    static const char* const kNames[] = {"http_proxy", "HTTPS_PROXY", "ftp_proxy", "all_proxy"};
    std::map<std::string, std::string> vars;
    size_t start = 0;
    for (const char* name : kNames) {
        if (start > text.size()) break;
        const size_t end = std::min(text.find('\n', start), text.size());
        vars[name] = text.substr(start, end - start);
        start = end + 1;
    }
    const std::string list =
        ProxyListFromEnvironment([&](const char* name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end()) return std::nullopt;
            return it->second;
        });
    ProxyRecords fromEnvironment;
    ParseProxyList(os::FromUtf8(list), &fromEnvironment);
    Check(fromEnvironment);
    return 0;
}
