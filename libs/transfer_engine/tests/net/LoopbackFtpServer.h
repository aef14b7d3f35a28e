// A minimal FTP server on 127.0.0.1 for the transport's tests: anonymous
// login, EPSV and PASV, SIZE, REST and RETR of one file. One session at a time
// on its own thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include "LoopbackSocket.h"

namespace te_test {

// Hands one in-memory body to an FTP client and records each offset it asks to resume from. The
// constructor opens a listener and starts a thread that takes clients in turn; a session reads
// command lines until QUIT, a closed connection, five silent seconds or a stop. EPSV opens a
// second listener, REST stores an offset, and RETR sends the body from that offset over a
// connection taken from that listener. The log of offsets is shared with the test's thread under a
// mutex, and the destructor sets the stop flag before it joins.
class LoopbackFtpServer {
public:
    explicit LoopbackFtpServer(std::string body) : m_body(std::move(body)) {
        m_listener = Listen(&m_port);
        if (m_listener >= 0) m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackFtpServer() {
        // Set before the join, or Serve would not end. An idle Serve sees it within about 50 ms; a
        // session waiting for a command may take up to 5 seconds.
        m_stopping = true;
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listener);
    }

    std::string Url() const { return "ftp://127.0.0.1:" + std::to_string(m_port) + "/file.bin"; }
    // The offset of each REST so far.
    std::vector<std::string> Restarts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_restarts;
    }

private:
    static int Listen(uint16_t* port) { return ListenOnLoopback(4, port); }

    static bool Readable(int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }

    static void Send(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            // Without MSG_NOSIGNAL a client that hung up would end the whole test program by
            // SIGPIPE.
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(size_t(n));
        }
    }

    void Serve() {
        while (!m_stopping) {
            if (!Readable(m_listener, 50)) continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Session(fd);
            ::close(fd);
        }
    }

    void Session(int control) {
        Send(control, "220 ready\r\n");
        // Keeps bytes between reads, as one recv may bring part of a line or several lines: of
        // "USER a", CRLF, "PA" the first is answered and "PA" waits for its rest.
        std::string pending;
        int passive = -1;
        size_t restart = 0;
        char buffer[1024];
        while (!m_stopping && Readable(control, 5000)) {
            const ssize_t n = ::recv(control, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending.append(buffer, size_t(n));
            size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                // "REST 1000" splits into "REST" and "1000"; with no space, find gives npos and
                // the whole line is the verb.
                const std::string verb = line.substr(0, line.find(' '));
                const std::string argument =
                    line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
                if (verb == "USER") {
                    Send(control, "331 password\r\n");
                } else if (verb == "PASS") {
                    Send(control, "230 logged in\r\n");
                } else if (verb == "PWD") {
                    Send(control, "257 \"/\"\r\n");
                } else if (verb == "TYPE") {
                    Send(control, "200 type set\r\n");
                } else if (verb == "SIZE") {
                    Send(control, "213 " + std::to_string(m_body.size()) + "\r\n");
                } else if (verb == "REST") {
                    restart = std::stoul(argument);
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_restarts.push_back(argument);
                    }
                    Send(control, "350 restarting\r\n");
                } else if (verb == "EPSV") {
                    uint16_t port = 0;
                    // A further EPSV replaces the listener, so a session holds at most one.
                    if (passive >= 0) ::close(passive);
                    passive = Listen(&port);
                    Send(control, "229 passive (|||" + std::to_string(port) + "|)\r\n");
                } else if (verb == "RETR" && passive >= 0) {
                    Send(control, "150 sending\r\n");
                    // The client may connect before its RETR is read; the connection then waits in
                    // the listener's queue. If none comes in 5 seconds, the body is skipped but
                    // the 226 still goes out.
                    const int data = Readable(passive, 5000)
                                         ? ::accept4(passive, nullptr, nullptr, SOCK_CLOEXEC)
                                         : -1;
                    if (data >= 0) {
                        // After REST 1000 a body of 4000 bytes is sent as its last 3000.
                        Send(data, std::string_view(m_body).substr(restart));
                        ::close(data);
                    }
                    Send(control, "226 done\r\n");
                    // An offset holds for one RETR; the next one starts at 0 unless a new REST
                    // comes.
                    restart = 0;
                } else if (verb == "QUIT") {
                    Send(control, "221 bye\r\n");
                    if (passive >= 0) ::close(passive);
                    return;
                } else {
                    Send(control, "502 not here\r\n");
                }
            }
        }
        if (passive >= 0) ::close(passive);
    }

    const std::string m_body;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<std::string> m_restarts;
    std::thread m_thread;
};

}  // namespace te_test
