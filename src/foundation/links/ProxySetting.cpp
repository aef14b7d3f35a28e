/*
 * Turns the proxy environment variables into a browser-style list and parses such a list into
 * HTTP, FTP, HTTPS and SOCKS records. ProxyListFromEnvironment filters each value through
 * ParseProxyValue and joins the results with AppendEntry; ParseProxyList splits the text again and
 * fills the records through ParseEntry and Fill. The two halves meet only in the text format, so a
 * change to the separators, blank and "=", has to be made on both sides. ie_proxy_setting runs its
 * query once, in the constructor, and keeps the records.
 */
#include "foundation/links/ProxySetting.h"

#include <vector>

#include "platform/Environment.h"
#include "platform/text/Text.h"

namespace zk::win32 {
namespace {

using ZkTorvane::CProxyRecord;

constexpr uint32_t kMaxPort = 65535;

// The text after the first occurrence of key, or nullopt.
std::optional<std::u16string_view> After(std::u16string_view entry, std::u16string_view key) {
    const size_t at = entry.find(key);
    if (at == std::u16string_view::npos) return std::nullopt;
    return entry.substr(at + key.size());
}

struct ParsedEntry {
    std::optional<uint32_t> namedType;  // set when the entry names a scheme
    std::u16string server;
    uint16_t port = 0;
};

std::optional<ParsedEntry> ParseEntry(std::u16string_view text) {
    ParsedEntry parsed;
    const size_t scheme = text.find(u"://");
    if (scheme != std::u16string_view::npos) {
        const std::u16string_view name = text.substr(0, scheme);
        // An unknown scheme still counts as named: it yields type 0, and value_or in ApplyEntry
        // then does not apply the protocol's default.
        parsed.namedType = os::EqualsIgnoreCaseAscii(name, u"http")  ? ZkTorvane::kProxyTypeHttp
                           : os::EqualsIgnoreCaseAscii(name, u"ftp") ? ZkTorvane::kProxyTypeFtp
                                                                     : ZkTorvane::kProxyTypeNone;
        // The scheme must be gone before the search below, or its own colon would be taken for the
        // one before the port.
        text.remove_prefix(scheme + 3);
    }
    const size_t colon = text.find(u':');
    if (colon == std::u16string_view::npos || colon == 0) return std::nullopt;
    parsed.server.assign(text.substr(0, colon));
    uint32_t port = 0;
    for (size_t i = colon + 1; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        port = port * 10 + static_cast<uint32_t>(text[i] - u'0');
        // Tested after every digit, so port is at most 65535 when it is next multiplied and cannot
        // overflow 32 bits. "70000" passes at 7000 and is refused at its last digit.
        if (port > kMaxPort) return std::nullopt;
    }
    parsed.port = static_cast<uint16_t>(port);
    return parsed;
}

// Sets type, server and port only; user and password keep what the record held.
void Fill(CProxyRecord* record, const ParsedEntry& parsed, uint32_t type) {
    record->type = type;
    record->server = parsed.server;
    record->port = parsed.port;
}

// One protocol entry: fills the record when the text holds a server.
void ApplyEntry(std::u16string_view text, CProxyRecord* record, uint32_t defaultType) {
    if (auto parsed = ParseEntry(text))
        Fill(record, *parsed, parsed->namedType.value_or(defaultType));
}

// --- environment ---

struct ProxyValue {
    std::string scheme;    // without "://", empty when none was given
    std::string hostPort;  // host[:port]
};

std::optional<ProxyValue> ParseProxyValue(std::string value) {
    const size_t first = value.find_first_not_of(" \t");
    const size_t last = value.find_last_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    value = value.substr(first, last - first + 1);
    // A blank inside the value would split it into two entries when ParseProxyList reads the list
    // back.
    if (value.find_first_of(" \t") != std::string::npos) return std::nullopt;
    ProxyValue parsed;
    std::string_view rest = value;
    const size_t scheme = rest.find("://");
    if (scheme != std::string_view::npos) {
        parsed.scheme.assign(rest.substr(0, scheme));
        rest.remove_prefix(scheme + 3);
    }
    // Cut before the search for "@", so that one in a path or query is not taken for the end of
    // the credentials. Without such a character the position is npos and substr keeps everything.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // Credentials stay out of the records (and out of the kernel's proxy objects).
    const size_t at = rest.rfind('@');
    if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    // An "=" would make the entry read as another protocol's ("http=ftp=h:21").
    if (rest.empty() || rest.front() == '[' || rest.find('=') != std::string_view::npos)
        return std::nullopt;
    parsed.hostPort.assign(rest);
    return parsed;
}

std::optional<ProxyValue> LookupProxy(const EnvironmentLookup& lookup, const char* lower,
                                      const char* upper) {
    std::optional<std::string> value = lookup(lower);
    // A variable that is set but empty counts as not set. A lower-case value that is present but
    // unusable does not lead on to the upper-case name.
    if (!value || value->empty()) value = lookup(upper);
    if (!value) return std::nullopt;
    return ParseProxyValue(std::move(*value));
}

// socks, socks4, socks4a, socks5, socks5h, in any case.
bool IsSocksScheme(std::string_view scheme) {
    // Only this prefix is compared, so the version suffix is not checked.
    constexpr std::string_view kSocks = "socks";
    if (scheme.size() < kSocks.size()) return false;
    for (size_t i = 0; i < kSocks.size(); ++i) {
        if (os::ToLowerAscii(scheme[i]) != kSocks[i]) return false;
    }
    return true;
}

void AppendEntry(std::string* list, const char* protocol, const ProxyValue& value) {
    if (!list->empty()) list->push_back(' ');
    list->append(protocol).push_back('=');
    if (!value.scheme.empty()) list->append(value.scheme).append("://");
    list->append(value.hostPort);
}

}  // namespace

// Each key is searched for anywhere in the entry, and the first branch that matches takes it.
// Records are not cleared first, so a later entry replaces what an earlier one stored.
void ParseProxyList(std::u16string_view list, ProxyRecords* records) {
    for (std::u16string_view entry : os::SplitText(list, u' ')) {
        if (auto text = After(entry, u"ftp=")) {
            ApplyEntry(*text, &records->ftp, ZkTorvane::kProxyTypeFtp);
        } else if (auto text = After(entry, u"http=")) {
            ApplyEntry(*text, &records->http, ZkTorvane::kProxyTypeHttp);
        } else if (auto text = After(entry, u"socks=")) {
            if (auto parsed = ParseEntry(*text))
                Fill(&records->socks, *parsed, ZkTorvane::kProxyTypeSocks);
        } else if (auto text = After(entry, u"https=")) {
            ApplyEntry(*text, &records->https, ZkTorvane::kProxyTypeHttp);
        } else if (After(entry, u"gopher=")) {
            // Without this branch "gopher=g:70" would reach ParseEntry below and become the proxy
            // for every protocol, with "gopher=g" as its server.
            continue;
        } else if (auto parsed = ParseEntry(entry)) {
            // One proxy for every protocol.
            Fill(&records->http, *parsed, ZkTorvane::kProxyTypeHttp);
            // The FTP record gets the HTTP type too, and a scheme named in a plain entry is
            // ignored.
            Fill(&records->ftp, *parsed, ZkTorvane::kProxyTypeHttp);
            Fill(&records->https, *parsed, ZkTorvane::kProxyTypeHttp);
            break;
        }
    }
}

std::string ProxyListFromEnvironment(const EnvironmentLookup& lookup) {
    struct Protocol {
        const char* entry;
        const char* lower;
        const char* upper;
    };
    static constexpr Protocol kProtocols[] = {{"http", "http_proxy", "HTTP_PROXY"},
                                              {"https", "https_proxy", "HTTPS_PROXY"},
                                              {"ftp", "ftp_proxy", "FTP_PROXY"}};
    std::string list;
    const std::optional<ProxyValue> all = LookupProxy(lookup, "all_proxy", "ALL_PROXY");
    const bool allIsSocks = all && IsSocksScheme(all->scheme);
    // The scheme can be left out, since a "socks=" entry gets the SOCKS type whatever it names.
    if (allIsSocks) AppendEntry(&list, "socks", ProxyValue{std::string(), all->hostPort});
    for (const Protocol& p : kProtocols) {
        // A variable that ParseProxyValue refuses counts as absent here, so a usable all_proxy
        // without a socks scheme takes its place.
        if (auto own = LookupProxy(lookup, p.lower, p.upper)) {
            AppendEntry(&list, p.entry, *own);
        } else if (all && !allIsSocks) {
            AppendEntry(&list, p.entry, *all);
        }
    }
    return list;
}

ie_proxy_setting::ie_proxy_setting()
    : ie_proxy_setting([] {
          // This query always answers with a string, so an environment without proxies gives an
          // empty list and not a failed query.
          return std::optional<std::string>(ProxyListFromEnvironment(os::GetEnvironmentVariable));
      }) {}

ie_proxy_setting::ie_proxy_setting(const ProxyListQuery& query) { load(query); }

void ie_proxy_setting::load(const ProxyListQuery& query) {
    const std::optional<std::string> list = query ? query() : std::nullopt;
    if (!list) return;
    // The clearing has to be explicit, because ParseProxyList changes nothing when there are no
    // entries.
    if (list->empty()) {
        m_records = ProxyRecords();
        return;
    }
    ParseProxyList(os::FromUtf8(*list), &m_records);
}

}  // namespace zk::win32
