// Our peer identity library. The identity is 16 upper-case hexadecimal
// characters derived from the machine id (the host name when there is none),
// stable across runs on one machine. Tests may script the answer instead.
#include "peer_ident.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace {

struct Script {
    bool active = false;
    int32_t answer = 0;
    std::string id;
    uint32_t reportedLength = 0;
};

std::mutex g_mutex;
Script g_script;  // guarded by g_mutex

std::string MachineSeed() {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(file);
        std::string line;
        if (in && std::getline(in, line) && !line.empty()) return line;
    }
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0]) return host;
    return {};
}

// FNV-1a over the seed, 64 bits written as 16 hexadecimal digits.
std::string IdentityOf(const std::string& seed) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : seed) {
        h ^= c;
        h *= 1099511628211ull;
    }
    static const char kDigits[] = "0123456789ABCDEF";
    std::string id(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) id[static_cast<size_t>(i)] = kDigits[h & 0xF];
    return id;
}

}  // namespace

extern "C" int32_t get_peer_id(char* buffer, uint32_t* length) {
    if (!buffer || !length) return 1;
    std::lock_guard lock(g_mutex);
    if (g_script.active) {
        const size_t n = std::min<size_t>(g_script.id.size(), *length);
        std::memcpy(buffer, g_script.id.data(), n);
        *length = g_script.reportedLength;
        return g_script.answer;
    }
    const std::string seed = MachineSeed();
    if (seed.empty()) return 2;
    const std::string id = IdentityOf(seed);
    if (*length < id.size()) return 3;
    std::memcpy(buffer, id.data(), id.size());
    *length = static_cast<uint32_t>(id.size());
    return 0;
}

extern "C" void peer_ident_ctl_script(int32_t answer, const char* id, uint32_t id_length,
                                      uint32_t reported_length) {
    std::lock_guard lock(g_mutex);
    g_script.active = true;
    g_script.answer = answer;
    g_script.id.assign(id ? id : "", id ? id_length : 0);
    g_script.reportedLength = reported_length;
}

extern "C" void peer_ident_ctl_reset(void) {
    std::lock_guard lock(g_mutex);
    g_script = Script{};
}
