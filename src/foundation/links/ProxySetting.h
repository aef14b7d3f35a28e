// The session's proxy configuration, read once and split into HTTP, FTP, HTTPS
// and SOCKS records. On Linux it comes from the proxy environment variables
// (http_proxy, https_proxy, ftp_proxy, all_proxy, in either case), written as a
// browser-style proxy list and parsed by one pure function. Any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/links/ProxyRecord.h"

namespace zk::win32 {

struct ProxyRecords {
    ZkTorvane::CProxyRecord http;
    ZkTorvane::CProxyRecord ftp;
    ZkTorvane::CProxyRecord https;
    ZkTorvane::CProxyRecord socks;
};

// Applies a proxy list ("h:8080" or "http=h1:80 ftp=f1:21 socks=s1:1080 ...") to
// the records: entries split at " "; "ftp=", "http=", "socks=" and "https="
// entries fill their record (FTP type 3, HTTP and HTTPS type 2 unless the entry
// names a scheme before "://": "http" 2, "ftp" 3, any other 0; SOCKS always 1);
// "gopher=" is ignored; a plain entry fills HTTP, FTP and HTTPS with type 2 and
// ends the list. An entry fills a record only when it holds a non-empty server,
// ":" and a port of at most 65535 (no digits read as 0); others change nothing.
void ParseProxyList(std::u16string_view list, ProxyRecords* records);

// Reads a variable of the environment; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The proxy list that the proxy variables describe, in the form ParseProxyList
// reads: http_proxy, https_proxy and ftp_proxy give their entries (the lower-case
// variable first, then the upper-case one); all_proxy gives a "socks=" entry for
// a socks scheme and otherwise fills the protocols that have no variable of their
// own. User names and passwords in the values are dropped; values with blanks, "="
// or an IPv6 literal are skipped. Empty when no proxy is configured.
std::string ProxyListFromEnvironment(const EnvironmentLookup& lookup);

class ie_proxy_setting {
public:
    // The proxy list, or nullopt when it cannot be read; an empty list means no proxy.
    using ProxyListQuery = std::function<std::optional<std::string>()>;

    // Clears the four records, then loads the process environment's configuration.
    ie_proxy_setting();
    // Clears the four records, then loads the list that query answers (UTF-8).
    explicit ie_proxy_setting(const ProxyListQuery& query);
    virtual ~ie_proxy_setting() = default;

    void get_http_proxy(ZkTorvane::CProxyRecord* out) const { *out = m_records.http; }
    void get_ftp_proxy(ZkTorvane::CProxyRecord* out) const { *out = m_records.ftp; }
    void get_https_proxy(ZkTorvane::CProxyRecord* out) const { *out = m_records.https; }
    void get_socks_proxy(ZkTorvane::CProxyRecord* out) const { *out = m_records.socks; }

private:
    // A failed query leaves the records as they are; an empty list clears them.
    void load(const ProxyListQuery& query);

    ProxyRecords m_records;
};

}  // namespace zk::win32
