// A BitTorrent tracker on a free port of 127.0.0.1 for tests, the seed tool and
// the benchmark: HTTP announces answered with bencoded compact peer lists. It
// remembers each swarm's peers and every announce. One connection at a time on
// its own thread; every connection is closed after its answer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include "../net/LoopbackSocket.h"

namespace te_test {

class LoopbackTracker {
public:
    // One announce as the tracker read it.
    struct Announce {
        std::string infoHash;  // the 20 raw bytes
        uint16_t port = 0;
        std::string event;  // "started", "completed", "stopped" or "" for a regular one
        int64_t left = -1;  // -1 when the announce did not say
    };

    // Seconds a client is asked to wait between announces.
    explicit LoopbackTracker(int intervalSeconds = 30) : m_interval(intervalSeconds) {
        m_listener = te_test::ListenOnLoopback(64, &m_port);
        if (m_listener < 0) return;
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackTracker() {
        m_stopping = true;
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listener);
    }
    LoopbackTracker(const LoopbackTracker&) = delete;
    LoopbackTracker& operator=(const LoopbackTracker&) = delete;

    // 0 when the listening socket could not be opened.
    uint16_t Port() const { return m_port; }
    // Clients on loopback announce only to a path named /announce.
    std::string AnnounceUrl() const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/announce";
    }

    std::vector<Announce> Announces() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_announces;
    }
    size_t AnnounceCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_announces.size();
    }
    // The peers the tracker knows in the swarm of a raw 20-byte info hash.
    size_t PeerCount(const std::string& infoHash) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto swarm = m_swarms.find(infoHash);
        return swarm == m_swarms.end() ? 0 : swarm->second.size();
    }
    // Waits until the swarm has at least `peers` peers; false on the time-out.
    bool WaitForPeers(const std::string& infoHash, size_t peers,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (PeerCount(infoHash) < peers) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    struct Peer {
        uint32_t address = 0;  // network order
        uint16_t port = 0;     // host order
        bool operator==(const Peer&) const = default;
    };

    static bool Readable(int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }

    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Percent-decodes a query value; a malformed escape is kept as it stands.
    static std::string Decode(std::string_view text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 &&
                Hex(text[i + 2]) >= 0) {
                out += char(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
                i += 2;
            } else {
                out += text[i] == '+' ? ' ' : text[i];
            }
        }
        return out;
    }
    static std::map<std::string, std::string> Query(std::string_view target) {
        std::map<std::string, std::string> values;
        const size_t mark = target.find('?');
        if (mark == std::string_view::npos) return values;
        std::string_view rest = target.substr(mark + 1);
        while (!rest.empty()) {
            const size_t amp = rest.find('&');
            const std::string_view pair = rest.substr(0, amp);
            const size_t eq = pair.find('=');
            if (eq != std::string_view::npos)
                values[std::string(pair.substr(0, eq))] = Decode(pair.substr(eq + 1));
            rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        }
        return values;
    }

    void Serve() {
        while (!m_stopping) {
            if (!Readable(m_listener, 50)) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const int fd =
                ::accept4(m_listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Answer(fd, from.sin_addr.s_addr);
            ::close(fd);
        }
    }

    static void Send(int fd, std::string_view bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += size_t(n);
        }
    }
    static void Reply(int fd, const std::string& body) {
        Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    static std::string Failure(const std::string& reason) {
        return "d14:failure reason" + std::to_string(reason.size()) + ":" + reason + "e";
    }

    void Answer(int fd, uint32_t address) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && Readable(fd, 5000)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, size_t(n));
            if (request.size() > 65536) return;
        }
        if (request.compare(0, 4, "GET ") != 0) return;
        const std::string target = request.substr(4, request.find(' ', 4) - 4);
        if (target.compare(0, 9, "/announce") != 0)
            return Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        auto query = Query(target);
        Announce announce;
        announce.infoHash = query["info_hash"];
        announce.event = query["event"];
        const std::string port = query["port"];
        const std::string left = query["left"];
        if (announce.infoHash.size() != 20 || port.empty() ||
            port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5 ||
            std::stoul(port) == 0 || std::stoul(port) > 65535)
            return Reply(fd, Failure("invalid announce"));
        announce.port = uint16_t(std::stoul(port));
        if (!left.empty() && left.size() < 19 &&
            left.find_first_not_of("0123456789") == std::string::npos)
            announce.left = std::stoll(left);

        const Peer self{address, announce.port};
        std::string peers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_announces.push_back(announce);
            auto& swarm = m_swarms[announce.infoHash];
            std::erase(swarm, self);
            if (announce.event != "stopped") swarm.push_back(self);
            for (const Peer& peer : swarm) {
                if (peer == self) continue;
                const uint16_t networkPort = htons(peer.port);
                peers.append(reinterpret_cast<const char*>(&peer.address), 4);
                peers.append(reinterpret_cast<const char*>(&networkPort), 2);
            }
        }
        Reply(fd, "d8:intervali" + std::to_string(m_interval) + "e5:peers" +
                      std::to_string(peers.size()) + ":" + peers + "e");
    }

    const int m_interval;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<Announce> m_announces;
    std::map<std::string, std::vector<Peer>> m_swarms;  // by raw info hash
    std::thread m_thread;
};

}  // namespace te_test
