// A bare libtorrent session that downloads one torrent on loopback: what the
// fixtures' own test and the benchmark's baseline leech with.
#pragma once

#include "LoopbackSeeder.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace te_test {

struct LeechResult {
    bool finished = false;  // every piece passed its hash before the time-out
    int hashFailures = 0;
    double seconds = 0;  // from adding the torrent until it finished
};

// Downloads the torrent file into saveFolder in a session of its own; `adjust`
// may change the parameters before the torrent is added.
inline LeechResult Leech(const std::string& torrentPath, const std::string& saveFolder,
                         std::chrono::milliseconds timeout,
                         const std::function<void(lt::add_torrent_params&)>& adjust = nullptr) {
    lt::session session{lt::session_params(LoopbackSettings())};
    lt::add_torrent_params params;
    params.ti = std::make_shared<lt::torrent_info>(torrentPath);
    params.save_path = saveFolder;
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    if (adjust) adjust(params);
    LeechResult result;
    const auto start = std::chrono::steady_clock::now();
    session.add_torrent(std::move(params));
    result.finished = WaitForAlerts(
        session,
        [&](lt::alert* alert) {
            if (lt::alert_cast<lt::hash_failed_alert>(alert)) ++result.hashFailures;
            return lt::alert_cast<lt::torrent_finished_alert>(alert) != nullptr;
        },
        timeout);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace te_test
