// The engine's one BitTorrent session (libtorrent), made on the first real
// BitTorrent task, never in a process on the stand-in. Its settings (listen
// port, DHT, UPnP and NAT-PMP, rate limits) are kept from the kernel's calls
// and applied when it is made and whenever they change. While TE_LOOPBACK_ONLY
// is set it listens on 127.0.0.1 only, connects to loopback peers only, and
// DHT, local peer discovery, UPnP and NAT-PMP stay off whatever was asked.
//
// The session's alerts are read by whichever caller asks (no thread of its
// own) into the events of their torrents. Any thread; calls are serialised.
#pragma once

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_handle.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/sync/Mutex.h"

namespace te {

// What the kernel set for BitTorrent; 0 rates are no limit.
struct BtSettings {
    uint16_t listenPort = 0;  // 0: any free port
    bool dht = true;
    bool upnp = true;
    uint64_t downloadRate = 0;  // bytes per second
    uint64_t uploadRate = 0;
};

// What the alerts told of one torrent so far.
struct BtEvents {
    lt::error_code fileError;
    bool metadata = false;  // a magnet's metadata arrived
};

// TE_LOOPBACK_ONLY is set (to anything but "" or "0").
bool BtLoopbackOnly();
// True when url's host, as written, is 127.0.0.1, [::1] or localhost.
bool IsLoopbackUrl(const std::string& url);
// The trackers a torrent may contact: while TE_LOOPBACK_ONLY is set, only
// those on this machine (nothing else is resolved or asked).
std::vector<std::string> AllowedTrackers(std::vector<std::string> trackers);
// The session's settings for what the kernel set, under the loopback rule.
lt::settings_pack BtSessionPack(const BtSettings& settings);

class BtSession final {
public:
    // The session, made on first use.
    static BtSession& Get();
    // Keeps settings, and applies them to the session when there is one.
    static void Configure(const BtSettings& settings);
    static BtSettings Settings();
    // Changes the settings kept through edit (called with the engine's lock
    // held, which orders the changes).
    template <class Edit>
    static void Change(Edit edit) {
        BtSettings settings = Settings();
        edit(settings);
        Configure(settings);
    }

    // Adds a torrent; an invalid handle with *error set when it cannot be.
    lt::torrent_handle Add(lt::add_torrent_params params, lt::error_code* error);
    // Removes the torrent (its files stay) and waits until the session let it go.
    void Remove(const lt::torrent_handle& handle);
    // Reads the alerts waiting, then the events of handle's torrent.
    BtEvents Events(const lt::torrent_handle& handle);
    // Moves the torrent's file index to path and waits until it moved; false
    // when it could not be.
    bool Rename(const lt::torrent_handle& handle, int index, const std::string& path);
    // The torrent's resume data, flushed to disk first; nullopt when the
    // session gave none in time.
    std::optional<std::vector<char>> SaveResume(const lt::torrent_handle& handle);

private:
    BtSession();
    void Pump() REQUIRES(m_mutex);
    // Reads alerts until one that done accepts, for a while at most.
    template <class Done>
    bool WaitFor(Done done) REQUIRES(m_mutex);

    os::Mutex m_mutex;
    std::unique_ptr<lt::session> m_session GUARDED_BY(m_mutex);
    std::map<lt::torrent_handle, BtEvents> m_events GUARDED_BY(m_mutex);
};

}  // namespace te
