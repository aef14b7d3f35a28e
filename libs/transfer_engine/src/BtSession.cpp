/*
 * Runs the libtorrent session that the engine's torrents share and turns its asynchronous answers
 * into plain blocking calls. A call such as Rename or Remove posts its request, then WaitFor pops
 * alerts until the answer comes or the time is up. Popped alerts also pass through Route into
 * m_events, so waiting for one torrent does not lose what was told of another. m_mutex is held
 * during such a wait, so other calls on the session queue behind it. The settings live outside the
 * session under a lock of their own, so they can be set before it exists.
 */
#include "BtSession.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace te {

namespace {

// How long the session may take to hand over resume data or let a torrent go.
constexpr auto kAlertWait = std::chrono::seconds(10);

// Also guards reads and writes of g_session. It is never held together with m_mutex, so the two
// locks cannot deadlock on their order.
os::Mutex g_settingsMutex;
BtSettings g_settings GUARDED_BY(g_settingsMutex);

// libtorrent takes its limits as int: 3000000000 becomes 2147483647 here, where a bare cast would
// turn negative. 0 stays 0, no limit.
int Rate(uint64_t bytesPerSecond) {
    return int(std::min<uint64_t>(bytesPerSecond, uint64_t(INT32_MAX)));
}

}  // namespace

lt::settings_pack BtSessionPack(const BtSettings& settings) {
    lt::settings_pack pack;
    const bool loopback = BtLoopbackOnly();
    const std::string port = std::to_string(settings.listenPort);
    pack.set_str(lt::settings_pack::listen_interfaces,
                 loopback ? "127.0.0.1:" + port : "0.0.0.0:" + port + ",[::]:" + port);
    pack.set_bool(lt::settings_pack::enable_dht, settings.dht && !loopback);
    pack.set_bool(lt::settings_pack::enable_lsd, !loopback);
    pack.set_bool(lt::settings_pack::enable_upnp, settings.upnp && !loopback);
    pack.set_bool(lt::settings_pack::enable_natpmp, settings.upnp && !loopback);
    if (loopback) pack.set_str(lt::settings_pack::dht_bootstrap_nodes, "");
    // Between this machine's own addresses there is no traffic for uTP's
    // delay-based congestion control to yield to: it only slows the
    // transfer, so connections go out over TCP (incoming uTP is still taken).
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, !loopback);
    pack.set_int(lt::settings_pack::download_rate_limit, Rate(settings.downloadRate));
    pack.set_int(lt::settings_pack::upload_rate_limit, Rate(settings.uploadRate));
    return pack;
}

namespace {

// Only 127.0.0.0/8 and ::1 may be connected to.
lt::ip_filter LoopbackFilter() {
    // A later rule overrides an earlier one where their ranges overlap, so each family is blocked
    // whole first and its loopback range opened afterwards. The other way round, everything would
    // be blocked.
    lt::ip_filter filter;
    filter.add_rule(lt::make_address("0.0.0.0"), lt::make_address("255.255.255.255"),
                    lt::ip_filter::blocked);
    filter.add_rule(lt::make_address("127.0.0.0"), lt::make_address("127.255.255.255"), 0);
    filter.add_rule(lt::make_address("::"),
                    lt::make_address("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"),
                    lt::ip_filter::blocked);
    filter.add_rule(lt::make_address("::1"), lt::make_address("::1"), 0);
    return filter;
}

// Every peer in the global class, whose limits the kernel's settings are: by
// default peers of this network are in a class of their own, without limits.
lt::ip_filter GlobalClassFilter() {
    // The filter's values are bit masks of peer classes: the class with id n is the bit 1 << n.
    const std::uint32_t global = 1u
                                 << static_cast<std::uint32_t>(lt::session::global_peer_class_id);
    lt::ip_filter filter;
    filter.add_rule(lt::make_address("0.0.0.0"), lt::make_address("255.255.255.255"), global);
    filter.add_rule(lt::make_address("::"),
                    lt::make_address("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"), global);
    return filter;
}

// Null until Get has made the session; it lets Configure see whether there is one without making
// it.
BtSession* g_session = nullptr;

}  // namespace

bool BtLoopbackOnly() {
    const char* value = std::getenv("TE_LOOPBACK_ONLY");
    return value && *value && std::strcmp(value, "0") != 0;
}

bool IsLoopbackUrl(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    std::string rest = url.substr(scheme + 3);
    // The path is cut off before '@' is looked for, or an '@' in the path would pass for the end
    // of the user name and what follows it for the host. "u@LOCALHOST:80/a" becomes
    // "u@LOCALHOST:80", then "LOCALHOST:80", and at last "localhost".
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    // An IPv6 host keeps its brackets, since its own colons would be mistaken for the port's. With
    // no closing bracket, npos + 1 wraps to 0, the host is empty and the URL does not count as
    // loopback.
    std::string host =
        rest.starts_with('[') ? rest.substr(0, rest.find(']') + 1) : rest.substr(0, rest.find(':'));
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

std::vector<std::string> AllowedTrackers(std::vector<std::string> trackers) {
    if (BtLoopbackOnly())
        std::erase_if(trackers, [](const std::string& url) { return !IsLoopbackUrl(url); });
    return trackers;
}

BtSession& BtSession::Get() {
    // Never destroyed: the session's threads may outlive static destruction.
    static BtSession* session = [] {
        // Made before the lock is taken: the constructor calls Settings, which takes the same
        // lock.
        auto* made = new BtSession();
        os::MutexLock lock(g_settingsMutex);
        g_session = made;
        return made;
    }();
    return *session;
}

BtSession::BtSession() {
    lt::session_params params(BtSessionPack(Settings()));
    // These categories carry the alerts read below: received metadata comes under status, file
    // errors and the answers to renames under storage. Without storage, Rename would wait out its
    // time and report failure.
    params.settings.set_int(lt::settings_pack::alert_mask, lt::alert_category::error |
                                                               lt::alert_category::status |
                                                               lt::alert_category::storage);
    // Peers are told apart by port too: several may share this machine's address.
    params.settings.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    os::MutexLock lock(m_mutex);
    m_session = std::make_unique<lt::session>(std::move(params));
    m_session->set_peer_class_filter(GlobalClassFilter());
    if (BtLoopbackOnly()) m_session->set_ip_filter(LoopbackFilter());
}

void BtSession::Configure(const BtSettings& settings) {
    BtSession* session = nullptr;
    {
        os::MutexLock lock(g_settingsMutex);
        g_settings = settings;
        // The pointer is copied and the settings lock released before m_mutex is taken. It stays
        // good because the session is never destroyed. With no session yet, the settings just wait
        // for the constructor to read them.
        session = g_session;
    }
    if (!session) return;
    os::MutexLock lock(session->m_mutex);
    // Only the settings in the pack change, so the alert mask and the other values the constructor
    // set on its own stay as they are.
    session->m_session->apply_settings(BtSessionPack(settings));
}

BtSettings BtSession::Settings() {
    os::MutexLock lock(g_settingsMutex);
    return g_settings;
}

lt::torrent_handle BtSession::Add(lt::add_torrent_params params, lt::error_code* error) {
    os::MutexLock lock(m_mutex);
    lt::torrent_handle handle = m_session->add_torrent(std::move(params), *error);
    // Route passes over torrents without an entry, so it is made here, under the lock that popping
    // alerts needs too: no alert about this torrent can be read before.
    if (!*error) m_events[handle];
    return handle;
}

void BtSession::Remove(const lt::torrent_handle& handle) {
    os::MutexLock lock(m_mutex);
    // Taken before the removal, as the handle may no longer give them afterwards; the alert is
    // matched by hashes for the same reason.
    const lt::info_hash_t hashes = handle.info_hashes();
    m_session->remove_torrent(handle);
    (void)WaitFor([&](lt::alert* alert) {
        const auto* removed = lt::alert_cast<lt::torrent_removed_alert>(alert);
        return removed && removed->info_hashes == hashes;
    });
    // Dropped even when the wait ran out; alerts that still come for this torrent are then ignored
    // by Route.
    m_events.erase(handle);
}

BtEvents BtSession::Events(const lt::torrent_handle& handle) {
    os::MutexLock lock(m_mutex);
    Pump();
    const auto found = m_events.find(handle);
    // The caller gets a copy. Nothing clears an entry while the torrent is there, so a file error
    // once noted is told at each later call.
    return found == m_events.end() ? BtEvents{} : found->second;
}

bool BtSession::Rename(const lt::torrent_handle& handle, int index, const std::string& path) {
    os::MutexLock lock(m_mutex);
    bool moved = false;
    // This only posts the request. Either answer for this torrent and index ends the wait, but
    // just the success sets moved, so false stands for a reported failure and for no answer in
    // time.
    handle.rename_file(lt::file_index_t(index), path);
    (void)WaitFor([&](lt::alert* alert) {
        if (const auto* renamed = lt::alert_cast<lt::file_renamed_alert>(alert);
            renamed && renamed->handle == handle && int(renamed->index) == index) {
            moved = true;
            return true;
        }
        const auto* failed = lt::alert_cast<lt::file_rename_failed_alert>(alert);
        return failed && failed->handle == handle && int(failed->index) == index;
    });
    return moved;
}

std::optional<std::vector<char>> BtSession::SaveResume(const lt::torrent_handle& handle) {
    os::MutexLock lock(m_mutex);
    std::optional<std::vector<char>> resume;
    handle.save_resume_data(lt::torrent_handle::flush_disk_cache |
                            lt::torrent_handle::save_info_dict);
    (void)WaitFor([&](lt::alert* alert) {
        if (const auto* saved = lt::alert_cast<lt::save_resume_data_alert>(alert);
            saved && saved->handle == handle) {
            // Serialised inside the callback, because the alert belongs to the session and lives
            // only until the next pop_alerts.
            resume = lt::write_resume_data_buf(saved->params);
            return true;
        }
        const auto* failed = lt::alert_cast<lt::save_resume_data_failed_alert>(alert);
        return failed && failed->handle == handle;
    });
    return resume;
}

namespace {

// Notes what alert tells of its torrent in events.
void Route(lt::alert* alert, std::map<lt::torrent_handle, BtEvents>* events) {
    // Alerts about the session itself name no torrent and are passed over.
    const auto* about = dynamic_cast<lt::torrent_alert*>(alert);
    if (!about) return;
    const auto found = events->find(about->handle);
    if (found == events->end()) return;
    BtEvents& e = found->second;
    if (const auto* failed = lt::alert_cast<lt::file_error_alert>(alert))
        if (!e.fileError) e.fileError = failed->error;
    if (lt::alert_cast<lt::metadata_received_alert>(alert)) e.metadata = true;
}

}  // namespace

void BtSession::Pump() {
    // The pointers stay valid until the next pop_alerts; m_mutex keeps another caller from popping
    // in the meantime.
    std::vector<lt::alert*> alerts;
    m_session->pop_alerts(&alerts);
    for (lt::alert* alert : alerts) Route(alert, &m_events);
}

// Popping empties the session's queue, so the whole batch is routed even after done has accepted
// an alert; done itself is not called again once it has. The wait goes in slices of 100 ms, cut
// short when an alert arrives, so the deadline is checked even if the session stays silent. False
// means that the time ran out.
template <class Done>
bool BtSession::WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kAlertWait;
    while (std::chrono::steady_clock::now() < deadline) {
        m_session->wait_for_alert(std::chrono::milliseconds(100));
        std::vector<lt::alert*> alerts;
        m_session->pop_alerts(&alerts);
        bool found = false;
        for (lt::alert* alert : alerts) {
            Route(alert, &m_events);
            found = found || done(alert);
        }
        if (found) return true;
    }
    return false;
}

}  // namespace te
