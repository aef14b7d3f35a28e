#include "TransferOptions.h"

#include <algorithm>
#include <cctype>

#include "LoopbackRule.h"
#include "platform/text/Text.h"

namespace te {

namespace {

std::string Field(const te_char* text, uint32_t length) {
    return os::ToUtf8(std::u16string_view(text, std::min<uint32_t>(length, 256)));
}

bool IsTokenCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsHeaderLine(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    if (!std::all_of(line.begin(), line.begin() + colon, IsTokenCharacter)) return false;
    return IsSingleHeaderLine(line.substr(colon + 1));
}

// A header line that carries credentials, which go to the task's own host only.
bool IsCredentialLine(std::string_view line) {
    const std::string_view name = line.substr(0, line.find(':'));
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower == "cookie" || lower == "authorization" || lower == "proxy-authorization";
}

// The protocol kind whose proxy a URL's connections go through.
uint32_t ProxyKindOf(const std::string& url) {
    if (url.rfind("https://", 0) == 0) return TE_PROXY_KIND_HTTPS;
    if (url.rfind("ftp://", 0) == 0) return TE_PROXY_KIND_FTP;
    return TE_PROXY_KIND_HTTP;
}

// The proxy as libcurl names it: "socks5h://host:port" (a SOCKS server may
// name its version: "socks4://", "socks4a://", "socks5://", "socks5h://") or
// "http://host:port"; empty for a type or server the transport cannot use.
std::string ProxyUrl(const Proxy& proxy) {
    if (!IsSingleHeaderLine(proxy.server)) return {};
    std::string scheme, host = proxy.server;
    if (const size_t at = host.find("://"); at != std::string::npos) {
        scheme = host.substr(0, at);
        host = host.substr(at + 3);
    }
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (host.empty() || host.find_first_of(" @/?#") != std::string::npos) return {};
    if (proxy.type == TE_PROXY_TYPE_SOCKS) {
        if (scheme.empty()) scheme = "socks5h";
        if (scheme != "socks4" && scheme != "socks4a" && scheme != "socks5" && scheme != "socks5h")
            return {};
    } else if (proxy.type == TE_PROXY_TYPE_HTTP) {
        if (!scheme.empty() && scheme != "http") return {};
        scheme = "http";
    } else {
        return {};
    }
    // A bare IPv6 address gets its brackets.
    if (host.find(':') != host.rfind(':') && host.front() != '[') host = "[" + host + "]";
    std::string url = scheme + "://" + host;
    if (proxy.port) url += ":" + std::to_string(proxy.port);
    return url;
}

}  // namespace

Proxy ProxyFromRecord(const te_proxy_record& record) {
    return Proxy{record.type, Field(record.server, record.server_length), record.port,
                 Field(record.user, record.user_length),
                 Field(record.password, record.password_length)};
}

bool IsSingleHeaderLine(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
    });
}

bool IsRequestHeaderText(std::string_view text) {
    if (text.empty()) return true;
    for (;;) {
        const size_t end = text.find("\r\n");
        if (!IsHeaderLine(text.substr(0, end))) return false;
        if (end == std::string_view::npos) return true;
        text.remove_prefix(end + 2);
    }
}

RequestSetup::~RequestSetup() { curl_slist_free_all(m_headers); }

uint32_t RequestSetup::Apply(CURL* curl, const TransferOptions& options, const std::string& url,
                             bool credentials) {
    if (options.sendReferer && !options.referer.empty())
        curl_easy_setopt(curl, CURLOPT_REFERER, options.referer.c_str());
    if (credentials && !options.cookie.empty())
        curl_easy_setopt(curl, CURLOPT_COOKIE, options.cookie.c_str());
    std::string_view lines = options.headers;
    while (!lines.empty()) {
        const size_t end = lines.find("\r\n");
        const std::string line(lines.substr(0, end));
        if (credentials || !IsCredentialLine(line))
            if (curl_slist* more = curl_slist_append(m_headers, line.c_str())) m_headers = more;
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 2);
    }
    if (m_headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_headers);

    // Only the proxies the kernel sets are used, never the environment's
    // (neither its proxy nor its list of hosts to reach without one).
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    const Proxy& own = options.proxies[ProxyKindOf(url)];
    const Proxy& proxy = own.type != TE_PROXY_TYPE_NONE ? own : options.hubProxy;
    m_proxied = proxy.type != TE_PROXY_TYPE_NONE;
    if (!m_proxied) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        return 0;
    }
    const std::string proxyUrl = ProxyUrl(proxy);
    if (proxyUrl.empty()) return TE_FAILURE_PROXY;
    if (LoopbackOnly() && !IsLoopbackHost(HostOf(proxyUrl))) return TE_FAILURE_LOOPBACK_ONLY;
    curl_easy_setopt(curl, CURLOPT_PROXY, proxyUrl.c_str());
    // FTP through an HTTP proxy goes through a tunnel: forwarded, the proxy's
    // own HTTP answer (an error page too) would be taken for the file.
    if (proxy.type == TE_PROXY_TYPE_HTTP && ProxyKindOf(url) == TE_PROXY_KIND_FTP)
        curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
    if (!proxy.user.empty() || !proxy.password.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
    }
    return 0;
}

uint32_t RequestSetup::ProxyFailure(CURL* curl, CURLcode code, long status) const {
    if (!m_proxied) return 0;
    long connectStatus = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    long socksError = CURLPX_OK;
    curl_easy_getinfo(curl, CURLINFO_PROXY_ERROR, &socksError);
    // 407 from a forwarding proxy arrives as the answer's own status.
    if (connectStatus == 407 || status == 407 || socksError == CURLPX_USER_REJECTED)
        return TE_FAILURE_PROXY_AUTH;
    if (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_PROXY ||
        code == CURLE_COULDNT_CONNECT || (connectStatus != 0 && connectStatus / 100 != 2))
        return TE_FAILURE_PROXY;
    return 0;
}

}  // namespace te
