// The peers the BitTorrent engine tests meet on 127.0.0.1: a torrent of
// generated files made with libtorrent, a seeder (a libtorrent session of the
// test's own), and a peer that answers every request with wrong bytes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "../net/LoopbackSocket.h"
#include "../net/RealEngineTestSupport.h"

namespace te_test {

namespace fs = std::filesystem;

// A free TCP port of 127.0.0.1 (free when asked).
inline uint16_t FreePort() {
    uint16_t port = 0;
    const int fd = te_test::ListenOnLoopback(1, &port);
    if (fd >= 0) ::close(fd);
    return port;
}

// Generated files below source/name/ and their torrent, written as file.
struct TestTorrent {
    struct File {
        std::string path;  // below the torrent's folder
        std::string bytes;
    };
    std::string name;
    std::vector<File> files;
    fs::path source;   // the seeder's save path: source/name/<files>
    fs::path torrent;  // the .torrent file
    std::string bytes;
    int pieceSize = 0;
    std::shared_ptr<lt::torrent_info> info;

    TestTorrent(const fs::path& folder, std::string torrentName, std::vector<File> made,
                std::vector<std::string> trackers = {}, int pieceBytes = 16 * 1024)
        : name(std::move(torrentName)),
          files(std::move(made)),
          source(folder / "source"),
          torrent(folder / (name + ".torrent")),
          pieceSize(pieceBytes) {
        lt::file_storage storage;
        for (const File& file : files) {
            WriteAll(source / name / file.path, file.bytes);
            storage.add_file(name + "/" + file.path, int64_t(file.bytes.size()));
        }
        lt::create_torrent maker(storage, pieceSize, lt::create_torrent::v1_only);
        for (const std::string& tracker : trackers) maker.add_tracker(tracker);
        lt::set_piece_hashes(maker, source.string());
        lt::bencode(std::back_inserter(bytes), maker.generate());
        WriteAll(torrent, bytes);
        info = std::make_shared<lt::torrent_info>(bytes.data(), int(bytes.size()));
    }

    // A torrent already written as file, its data below source.
    TestTorrent(fs::path file, std::string torrentBytes, fs::path sourceFolder)
        : source(std::move(sourceFolder)),
          torrent(std::move(file)),
          bytes(std::move(torrentBytes)),
          info(std::make_shared<lt::torrent_info>(bytes.data(), int(bytes.size()))) {
        WriteAll(torrent, bytes);
        pieceSize = info->piece_length();
    }

    std::string Magnet() const { return lt::make_magnet_uri(*info); }
};

// The loopback settings every session of the tests runs with.
inline lt::settings_pack TestSessionPack() {
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    return pack;
}

// A session of the test's own that seeds (or, given another save path,
// leeches) torrent; uploadRate bounds what it sends (0: no bound).
class TestPeer {
public:
    TestPeer(const TestTorrent& torrent, int uploadRate = 0, const fs::path* savePath = nullptr) {
        lt::settings_pack pack = TestSessionPack();
        pack.set_int(lt::settings_pack::upload_rate_limit, uploadRate);
        m_session = std::make_unique<lt::session>(lt::session_params(pack));
        // Loopback peers obey the limit too: every address is in the global class.
        lt::ip_filter global;
        global.add_rule(lt::make_address("0.0.0.0"), lt::make_address("255.255.255.255"),
                        1u << static_cast<uint32_t>(lt::session::global_peer_class_id));
        m_session->set_peer_class_filter(global);
        lt::add_torrent_params params;
        params.ti = std::make_shared<lt::torrent_info>(*torrent.info);
        params.save_path = (savePath ? *savePath : torrent.source).string();
        if (!savePath) params.flags |= lt::torrent_flags::seed_mode;
        params.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
        m_handle = m_session->add_torrent(std::move(params));
    }
    void ConnectTo(uint16_t port) {
        m_handle.connect_peer(lt::tcp::endpoint(lt::make_address("127.0.0.1"), port));
    }
    lt::torrent_status Status() const { return m_handle.status(); }

private:
    std::unique_ptr<lt::session> m_session;
    lt::torrent_handle m_handle;
};

// A peer that connects to 127.0.0.1:port for torrent, says it has every
// piece, and answers each request with wrong bytes, until it has sent limit
// bytes or the other side hangs up.
class CorruptPeer {
public:
    CorruptPeer(const TestTorrent& torrent, uint16_t port, size_t limit)
        : m_thread([this, &torrent, port, limit] { Run(torrent, port, limit); }) {}
    ~CorruptPeer() {
        m_stop = true;
        m_thread.join();
    }
    size_t Sent() const { return m_sent; }
    bool Done() const { return m_done; }

private:
    bool Receive(int fd, char* data, size_t size) {
        while (size > 0 && !m_stop) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const ssize_t got = ::recv(fd, data, size, 0);
            if (got <= 0) return false;
            data += got;
            size -= size_t(got);
        }
        return size == 0;
    }
    static bool SendAll(int fd, const std::string& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    static std::string Message(char id, const std::string& payload) {
        const uint32_t length = htonl(uint32_t(payload.size() + 1));
        return std::string(reinterpret_cast<const char*>(&length), 4) + id + payload;
    }
    // Serves wrong bytes over one connection that got as far as the
    // handshake; false when it did not.
    bool Serve(int fd, const std::string& hello, const std::string& bitfield, size_t limit) {
        char answer[68];
        if (!SendAll(fd, hello) || !Receive(fd, answer, sizeof answer) ||
            !SendAll(fd, Message(5, bitfield)) || !SendAll(fd, Message(1, "")))
            return false;
        std::mt19937 random(7);
        while (!m_stop && m_sent < limit) {
            char header[4];
            if (!Receive(fd, header, 4)) break;
            uint32_t length;
            std::memcpy(&length, header, 4);
            std::string body(ntohl(length), '\0');
            if (!body.empty() && !Receive(fd, body.data(), body.size())) break;
            if (body.size() != 13 || body[0] != 6) continue;  // only requests matter
            uint32_t blockLength;
            std::memcpy(&blockLength, body.data() + 9, 4);
            std::string block(ntohl(blockLength), '\0');
            for (char& c : block) c = char(random());
            if (!SendAll(fd, Message(7, body.substr(1, 8) + block))) break;
            m_sent += block.size();
        }
        return true;
    }
    void Run(const TestTorrent& torrent, uint16_t port, size_t limit) {
        const int pieces = torrent.info->num_pieces();
        std::string bitfield(size_t((pieces + 7) / 8), '\0');
        for (int i = 0; i < pieces; ++i) bitfield[size_t(i / 8)] |= char(0x80 >> (i % 8));
        const auto hash = torrent.info->info_hashes().v1;
        const std::string hello = std::string(1, char(19)) + "BitTorrent protocol" +
                                  std::string(8, '\0') + std::string(hash.data(), 20) +
                                  "-TT0001-corruptpeer0";
        // The other side may not listen yet, or not take peers while it checks.
        for (int attempt = 0; attempt < 100 && !m_stop; ++attempt) {
            const int fd = te_test::DialLoopback(port);
            const bool served = fd >= 0 && Serve(fd, hello, bitfield, limit);
            if (fd >= 0) ::close(fd);
            if (served) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        m_done = true;
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<size_t> m_sent{0};
    std::thread m_thread;
};

}  // namespace te_test
