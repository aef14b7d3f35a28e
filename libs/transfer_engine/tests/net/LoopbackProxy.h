// Minimal proxies on 127.0.0.1 for the transport's tests, a thread for each
// client (an FTP download's data connection comes while its control
// connection is carried): a SOCKS5 server with user/password
// authentication and an HTTP proxy (CONNECT tunnels and forwarded requests)
// with Basic authentication. Each reaches 127.0.0.1 only and counts the
// connections it carried through.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "LoopbackSocket.h"

namespace te_test {

// Carries test clients to servers on the loopback address, through a handshake that each derived
// class supplies. The base owns the listener, a thread that accepts, and one thread per client,
// which runs Serve and then closes the client's socket. Serve reads the request, checks the
// credentials if a user is set, dials the target and hands both sockets to Relay, which copies
// bytes until one side closes or the proxy stops. Derived constructors call Start last, and the
// counters are atomic because client threads raise them while the test reads them.
class LoopbackProxyBase {
public:
    LoopbackProxyBase(std::string user, std::string password)
        : m_user(std::move(user)), m_password(std::move(password)) {
        // Only listens. Accepting waits for Start, because Serve has no body while the base is
        // being built.
        m_listener = ListenOnLoopback(16, &m_port);
    }
    virtual ~LoopbackProxyBase() {
        m_stopping = true;
        // The accepting thread is joined first: it alone adds to m_clients, so the list no longer
        // changes when the loop walks it.
        if (m_thread.joinable()) m_thread.join();
        for (std::thread& client : m_clients) client.join();
        ::close(m_listener);
    }

    uint16_t Port() const { return m_port; }
    // Connections carried through to a server.
    int Carried() const { return m_carried; }
    // Clients turned away for their credentials.
    int Refused() const { return m_refused; }

protected:
    // Starts serving; the derived class is whole by then.
    void Start() {
        m_thread = std::thread([this] {
            while (!m_stopping) {
                pollfd p{m_listener, POLLIN, 0};
                // The 50 ms limit lets the loop look at m_stopping even when no client comes.
                if (::poll(&p, 1, 50) <= 0) continue;
                const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) continue;
                m_clients.emplace_back([this, fd] {
                    Serve(fd);
                    ::close(fd);
                });
            }
        });
    }
    // Runs on the client's own thread, possibly beside others. Returning ends the connection, and
    // the caller closes client, so an override must not.
    virtual void Serve(int client) = 0;

    // False on a close, an error or 5 seconds without a byte; the wait starts anew after each
    // piece. A size of 0 succeeds at once, which lets an empty user name or password be read like
    // any other.
    static bool ReadExactly(int fd, void* buffer, size_t size) {
        auto* bytes = static_cast<char*>(buffer);
        while (size > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return false;
            const ssize_t n = ::recv(fd, bytes, size, 0);
            if (n <= 0) return false;
            bytes += n;
            size -= size_t(n);
        }
        return true;
    }
    static void SendAll(int fd, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += size_t(n);
        }
    }
    // Copies bytes both ways until either side closes; counts the connection.
    void Relay(int client, int server) {
        // Counted at the start, so a refused client or a failed dial never shows in Carried.
        ++m_carried;
        char buffer[16384];
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!m_stopping && ::poll(p, 2, 50) >= 0) {
            for (int i = 0; i < 2; ++i) {
                // A hangup or error is read too: recv first yields what is still queued, then the
                // 0 or -1 that ends the relay. After a timeout revents is 0 and both sides are
                // skipped.
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
                // Relay owns server and closes it on either way out. One side's end stops both
                // directions.
                if (n <= 0) {
                    ::close(server);
                    return;
                }
                // 1 - i is the other side: bytes from the client (0) go to the server (1), and
                // back.
                SendAll(p[1 - i].fd, std::string(buffer, size_t(n)));
            }
        }
        ::close(server);
    }

    const std::string m_user;
    const std::string m_password;
    std::atomic<int> m_refused{0};

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_carried{0};
    std::thread m_thread;
    std::vector<std::thread> m_clients;  // the serving thread's alone
};

// SOCKS5 (RFC 1928) with user/password authentication (RFC 1929) when a user
// is set, CONNECT to an IPv4 address or a name ("localhost" and "127.0.0.1").
class LoopbackSocks5 final : public LoopbackProxyBase {
public:
    LoopbackSocks5(std::string user = "", std::string password = "")
        : LoopbackProxyBase(std::move(user), std::move(password)) {
        Start();
    }

private:
    void Serve(int client) override {
        unsigned char greeting[2];
        // The second byte is the number of methods that follow: 5, 2, 0, 2 offers two, no
        // authentication (0) and user/password (2).
        if (!ReadExactly(client, greeting, 2) || greeting[0] != 5) return;
        std::string methods(greeting[1], '\0');
        if (!ReadExactly(client, methods.data(), methods.size())) return;
        const char wanted = m_user.empty() ? 0 : 2;
        if (methods.find(wanted) == std::string::npos) return SendAll(client, "\x05\xff");
        // The method is appended as a char, so the reply stays two bytes long even when it is 0.
        SendAll(client, std::string("\x05", 1) + wanted);
        if (wanted == 2 && !Authenticated(client)) return;
        unsigned char request[4];
        if (!ReadExactly(client, request, 4) || request[1] != 1) return;
        std::string host;
        if (request[3] == 1) {
            unsigned char address[4];
            if (!ReadExactly(client, address, 4)) return;
            host = std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
                   std::to_string(address[2]) + "." + std::to_string(address[3]);
        } else if (request[3] == 3) {
            unsigned char length = 0;
            if (!ReadExactly(client, &length, 1)) return;
            host.resize(length);
            if (!ReadExactly(client, host.data(), length)) return;
        } else {
            return;
        }
        unsigned char port[2];
        if (!ReadExactly(client, port, 2)) return;
        // The port comes high byte first: 31 and 144 give 31 * 256 + 144 = 8080. Another host is
        // never dialled and gets the same reply as a failed dial.
        const int server = host == "127.0.0.1" || host == "localhost"
                               ? DialLoopback(uint16_t(port[0] << 8 | port[1]))
                               : -1;
        // The explicit length keeps the zero bytes, at which a plain C string would end.
        if (server < 0) return SendAll(client, std::string("\x05\x05\x00\x01\0\0\0\0\0\0", 10));
        SendAll(client, std::string("\x05\x00\x00\x01\0\0\0\0\0\0", 10));
        Relay(client, server);
    }

    bool Authenticated(int client) {
        unsigned char version[2];
        if (!ReadExactly(client, version, 2)) return false;
        // The second byte read into version is the length of the user name; the password has a
        // length byte of its own.
        std::string user(version[1], '\0');
        unsigned char length = 0;
        if (!ReadExactly(client, user.data(), user.size()) || !ReadExactly(client, &length, 1))
            return false;
        std::string password(length, '\0');
        if (!ReadExactly(client, password.data(), length)) return false;
        const bool good = user == m_user && password == m_password;
        SendAll(client, std::string(good ? "\x01\x00" : "\x01\x01", 2));
        if (!good) ++m_refused;
        return good;
    }
};

// An HTTP proxy: CONNECT host:port opens a tunnel, a request for an absolute
// http URL is forwarded in origin form. With a user set, a request without
// "Proxy-Authorization: Basic" of that user and password gets a 407.
class LoopbackHttpProxy final : public LoopbackProxyBase {
public:
    LoopbackHttpProxy(std::string user = "", std::string password = "")
        : LoopbackProxyBase(std::move(user), std::move(password)) {
        Start();
    }

private:
    // Each 3 bytes become 4 digits of 6 bits; a short last group is filled with zero bits and
    // padded with "=". "u:p" gives "dTpw", while the single byte "M" gives "TQ==".
    static std::string Base64(const std::string& text) {
        static const char* digits =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (size_t i = 0; i < text.size(); i += 3) {
            const size_t n = std::min<size_t>(3, text.size() - i);
            uint32_t v = 0;
            for (size_t j = 0; j < 3; ++j)
                v = v << 8 | (j < n ? static_cast<unsigned char>(text[i + j]) : 0);
            for (size_t j = 0; j < 4; ++j) out += j <= n ? digits[(v >> (18 - 6 * j)) & 63] : '=';
        }
        return out;
    }

    void Serve(int client) override {
        std::string head;
        // Read one byte at a time so that nothing after the blank line is taken: a request body or
        // early tunnel bytes stay in the socket for Relay.
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && ReadExactly(client, &c, 1)) head += c;
        if (head.find("\r\n\r\n") == std::string::npos) return;
        // The CRLF at both ends makes the whole header line match, so a longer value that merely
        // begins with the right one is refused.
        const std::string credentials =
            "\r\nProxy-Authorization: Basic " + Base64(m_user + ":" + m_password) + "\r\n";
        if (!m_user.empty() && head.find(credentials) == std::string::npos) {
            ++m_refused;
            return SendAll(
                client,
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: "
                "Basic realm=\"test\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
        const size_t space = head.find(' ');
        const std::string method = head.substr(0, space);
        const std::string target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
        if (method == "CONNECT") {
            // The prefix is 10 characters long, so the port starts at 10. A target given as
            // "localhost" gets the 502 here, unlike in the SOCKS5 server.
            const int server = target.rfind("127.0.0.1:", 0) == 0
                                   ? DialLoopback(uint16_t(std::stoi(target.substr(10))))
                                   : -1;
            if (server < 0) return SendAll(client, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
            SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
            return Relay(client, server);
        }
        const std::string prefix = "http://127.0.0.1:";
        if (target.rfind(prefix, 0) != 0)
            return SendAll(client, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
        const size_t slash = target.find('/', prefix.size());
        const int server = DialLoopback(uint16_t(std::stoi(target.substr(prefix.size()))));
        if (server < 0) return SendAll(client, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
        // Starts at the CRLF that ends the request line, so the headers follow the rewritten line
        // unchanged. Relay then carries the answer back.
        const std::string rest = head.substr(head.find("\r\n"));
        SendAll(server, method + " " + target.substr(slash) + " HTTP/1.1" + rest);
        Relay(client, server);
    }
};

}  // namespace te_test
