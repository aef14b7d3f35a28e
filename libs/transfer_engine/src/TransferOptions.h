// What a P2SP task's requests carry besides the URL: the reference URL, the
// cookie and the extra header lines the kernel set, the proxy per protocol
// (else the hub proxy), the task's own download limit and its connection
// slots. The engine keeps one per task under its lock; a transfer takes a copy
// when it starts (the limiter and the slots are shared, so a new limit holds at
// once). RequestSetup applies them to each connection's easy handle.
#pragma once

#include <curl/curl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ConnectionLimit.h"
#include "RateLimiter.h"
#include "transfer_engine.h"

namespace te {

// A proxy as the kernel's record gives it, in UTF-8.
struct Proxy {
    uint32_t type = TE_PROXY_TYPE_NONE;
    std::string server;
    uint32_t port = 0;
    std::string user;
    std::string password;
};
// The record's fields, lengths bounded by the record's room.
Proxy ProxyFromRecord(const te_proxy_record& record);

// A cookie or a reference URL: no CR, LF or other control character.
bool IsSingleHeaderLine(std::string_view text);
// Empty, or "Name: value" lines joined by CRLF, each name an HTTP token and
// each value a single header line: no line break but the joining CRLFs.
bool IsRequestHeaderText(std::string_view text);

struct TransferOptions {
    std::string referer;  // the task's reference URL; empty: no Referer is sent
    bool sendReferer = true;
    std::string cookie;
    std::string headers;  // checked by IsRequestHeaderText
    // By TE_PROXY_KIND_*; type none falls back to the hub proxy.
    std::array<Proxy, TE_PROXY_KIND_COUNT> proxies{};
    Proxy hubProxy;
    // The task's own download limit, drawn from besides the engine-wide one.
    std::shared_ptr<RateLimiter> limiter = RateLimiter::OnRealClock();
    // The task's connections, each of which also takes an engine-wide slot.
    std::shared_ptr<ConnectionLimit> connections = std::make_shared<ConnectionLimit>();
};

// The options on one connection's easy handle: it holds what libcurl reads
// while the connection runs, so it outlives the transfer of the handle.
class RequestSetup final {
public:
    RequestSetup() = default;
    ~RequestSetup();
    RequestSetup(const RequestSetup&) = delete;
    RequestSetup& operator=(const RequestSetup&) = delete;

    // Sets the request's headers and its proxy (the one for url's protocol,
    // else the hub proxy, else none: never one from the environment). Without
    // credentials (a hop to a host other than the task's own) the request
    // carries no Cookie and no Cookie, Authorization or Proxy-Authorization
    // line of the task's header text. Answers
    // 0, or the failure code when the proxy cannot be used: TE_FAILURE_PROXY
    // for a kind the transport lacks, TE_FAILURE_LOOPBACK_ONLY for a proxy
    // host the loopback rule refuses.
    uint32_t Apply(CURL* curl, const TransferOptions& options, const std::string& url,
                   bool credentials);
    // After the transfer of the handle: the failure code of a connection the
    // proxy ended (TE_FAILURE_PROXY_AUTH for refused credentials,
    // TE_FAILURE_PROXY otherwise), 0 when the proxy played no part.
    uint32_t ProxyFailure(CURL* curl, CURLcode code, long status) const;

private:
    curl_slist* m_headers = nullptr;
    bool m_proxied = false;
};

}  // namespace te
