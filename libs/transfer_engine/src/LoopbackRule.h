// The loopback rule: while TE_LOOPBACK_ONLY is set the engine talks to this
// machine's own addresses only, for a URL, each of its redirects and the proxy
// a connection goes through, checked before any name is resolved. Any thread.
#pragma once

#include <string>

namespace te {

// TE_LOOPBACK_ONLY set (to anything but "" or "0").
bool LoopbackOnly();
// The host part of url as written, lower case; empty when it has none. Read
// without resolving anything.
std::string HostOf(const std::string& url);
// 127.0.0.1, [::1] or localhost.
bool IsLoopbackHost(const std::string& host);

}  // namespace te
