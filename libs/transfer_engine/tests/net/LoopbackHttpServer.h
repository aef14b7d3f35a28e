// A minimal HTTP/1.1 server on 127.0.0.1 for the transport's tests: one file,
// answered with ranges, and the faults a real server shows. Each connection on
// a thread of its own; every connection is closed after its answer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
#include "LoopbackSocket.h"

namespace te_test {

enum class Fault {
    kNone,
    kStatus404,
    kStatus500,
    kRedirectLoop,       // every path redirects to another one of this server
    kIgnoreRange,        // a range request gets the whole file with 200
    kOverlong,           // more bytes than the Content-Length it announces
    kHoldFirst,          // the first answer stops after holdBytes and waits
    kResetFirst,         // the first answer breaks off after holdBytes
    kResetFirstThen200,  // kResetFirst, then kIgnoreRange
    kResetThenNewEtag,   // kResetFirst, then the file under another ETag
    kResetThenLonger,    // kResetFirst, then a longer file
    kNoRanges,           // every request gets the whole file with 200, ranges never offered
    kDrip,               // the body a byte at a time, a pause after each
};

// One accepted connection's bytes: plain, or through a wrapper such as TLS.
class Connection {
public:
    virtual ~Connection() = default;
    virtual ssize_t Recv(char* buffer, size_t size) = 0;
    virtual ssize_t Send(const char* data, size_t size) = 0;
    // True when bytes already read from the socket wait inside the wrapper.
    virtual bool Buffered() const { return false; }
};
// Wraps an accepted socket; null refuses the connection.
using ConnectionWrapper = std::function<std::unique_ptr<Connection>(int fd)>;

class PlainConnection final : public Connection {
public:
    explicit PlainConnection(int fd) : m_fd(fd) {}
    ssize_t Recv(char* buffer, size_t size) override { return ::recv(m_fd, buffer, size, 0); }
    ssize_t Send(const char* data, size_t size) override {
        return ::send(m_fd, data, size, MSG_NOSIGNAL);
    }

private:
    const int m_fd;
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer(std::string body, Fault fault, size_t holdBytes = 0,
                       ConnectionWrapper wrap = nullptr)
        : m_body(std::move(body)),
          m_longer(m_body + "longer"),
          m_fault(fault),
          m_holdBytes(holdBytes),
          m_wrap(std::move(wrap)) {
        m_listener = ListenOnLoopback(1024, &m_port);
        if (m_listener < 0) return;
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() {
        m_stopping = true;
        if (m_thread.joinable()) m_thread.join();
        for (std::thread& t : m_answering) t.join();
        ::close(m_listener);
    }

    std::string Url(const std::string& path = "/file.bin") const {
        return std::string(m_wrap ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) +
               path;
    }
    // The Range header of each request so far ("" for none).
    std::vector<std::string> Ranges() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ranges;
    }
    // The head of each request so far, as it came.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // Lets a held first answer go on to its end.
    void Release() { m_released = true; }
    // Header lines (each ending in CRLF) every answer with the file carries.
    void AnswerWith(std::string lines) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answerLines = std::move(lines);
    }
    // A request for path from is redirected to to.
    void Redirect(std::string from, std::string to) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_redirects.emplace_back(std::move(from), std::move(to));
    }
    // The body bytes sent so far, over every connection.
    size_t Sent() const { return m_sent; }
    // Each answer's body goes in pieces of 16 KiB with this pause after each.
    void Pace(std::chrono::microseconds pause) { m_pause = pause; }
    // The answer to request index (0 the first) breaks off after holdBytes, in
    // place of the first's (kResetFirst and the faults built on it).
    void BreakAnswer(size_t index) { m_breakIndex = index; }

private:
    bool Readable(int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }

    static bool Send(Connection& connection, std::string_view bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = connection.Send(bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    // Sends body bytes, counted, in paced pieces (single bytes for a drip);
    // false once the client is gone or the server stops.
    bool SendBody(Connection& connection, std::string_view bytes) {
        const std::chrono::microseconds paced = m_pause;
        const size_t piece = m_fault == Fault::kDrip ? 1 : paced.count() ? 16384 : bytes.size();
        const auto pause = m_fault == Fault::kDrip ? std::chrono::microseconds(2000) : paced;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const std::string_view part = bytes.substr(at, piece);
            if (m_stopping || !Send(connection, part)) return false;
            m_sent += part.size();
            if (pause.count()) std::this_thread::sleep_for(pause);
        }
        return true;
    }

    void Serve() {
        while (!m_stopping) {
            if (!Readable(m_listener, 50)) continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            m_answering.emplace_back([this, fd] {
                std::unique_ptr<Connection> connection =
                    m_wrap ? m_wrap(fd) : std::make_unique<PlainConnection>(fd);
                if (connection) Answer(*connection, fd);
                connection.reset();
                ::close(fd);
            });
        }
    }

    void Answer(Connection& connection, int fd) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos &&
               (connection.Buffered() || Readable(fd, 5000))) {
            const ssize_t n = connection.Recv(buffer, sizeof buffer);
            if (n <= 0) return;
            request.append(buffer, size_t(n));
        }
        std::string range;
        const size_t at = request.find("\r\nRange: bytes=");
        if (at != std::string::npos)
            range = request.substr(at + 15, request.find("\r\n", at + 2) - at - 15);
        const std::string path = request.substr(4, request.find(' ', 4) - 4);
        size_t index;
        std::string answerLines;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request.substr(0, request.find("\r\n\r\n") + 2));
            for (const auto& [from, to] : m_redirects)
                if (path == from) {
                    (void)Send(connection, "HTTP/1.1 302 Found\r\nLocation: " + to +
                                               "\r\nContent-Length: 0\r\n\r\n");
                    return;
                }
            index = m_ranges.size();
            m_ranges.push_back(range);
            answerLines = m_answerLines;
        }
        switch (m_fault) {
            case Fault::kStatus404:
                (void)Send(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                return;
            case Fault::kStatus500:
                (void)Send(connection,
                           "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
                return;
            case Fault::kRedirectLoop:
                (void)Send(connection, "HTTP/1.1 302 Found\r\nLocation: " + path +
                                           "x\r\nContent-Length: 0\r\n\r\n");
                return;
            default:
                break;
        }
        const bool first = index == 0;
        const bool ignoreRange = m_fault == Fault::kIgnoreRange || m_fault == Fault::kNoRanges ||
                                 (m_fault == Fault::kResetFirstThen200 && !first);
        const std::string& body = m_fault == Fault::kResetThenLonger && !first ? m_longer : m_body;
        // "FROM-" or "FROM-LAST"; a range is answered even when it starts at 0.
        const bool ranged = !range.empty() && !ignoreRange;
        size_t from = 0, last = body.size() ? body.size() - 1 : 0;
        if (ranged) {
            from = std::stoul(range);
            const size_t dash = range.find('-');
            if (dash + 1 < range.size())
                last = std::min(last, size_t(std::stoul(range.substr(dash + 1))));
        }
        if (ranged && from >= body.size() && from > 0) {
            (void)Send(connection, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                       std::to_string(body.size()) +
                                       "\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        std::string head = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        const size_t length = ranged ? last + 1 - from : body.size();
        head += "Content-Length: " + std::to_string(length) + "\r\n";
        head += first                                 ? "ETag: \"one\"\r\n"
                : m_fault == Fault::kResetThenNewEtag ? "ETag: \"two\"\r\n"
                                                      : "ETag: \"one\"\r\n";
        if (ranged)
            head += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(last) +
                    "/" + std::to_string(body.size()) + "\r\n";
        if (m_fault != Fault::kNoRanges) head += "Accept-Ranges: bytes\r\n";
        if (!Send(connection, head + answerLines + "Connection: close\r\n\r\n")) return;
        const std::string_view data = std::string_view(body).substr(from, length);
        const bool breaks =
            index == m_breakIndex &&
            (m_fault == Fault::kHoldFirst || m_fault == Fault::kResetFirst ||
             m_fault == Fault::kResetFirstThen200 || m_fault == Fault::kResetThenNewEtag ||
             m_fault == Fault::kResetThenLonger);
        if (!breaks) {
            if (SendBody(connection, data) && m_fault == Fault::kOverlong)
                (void)Send(connection, std::string(4096, 'X'));
            return;
        }
        if (!SendBody(connection, data.substr(0, m_holdBytes))) return;
        if (m_fault != Fault::kHoldFirst) return;
        // Held until released or until the client hangs up.
        for (int i = 0; i < 400 && !m_released && !m_stopping; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 25) > 0) return;
        }
        (void)SendBody(connection, data.substr(m_holdBytes));
    }

    const std::string m_body;
    const std::string m_longer;
    const Fault m_fault;
    const size_t m_holdBytes;
    const ConnectionWrapper m_wrap;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_released{false};
    std::atomic<size_t> m_sent{0};
    std::atomic<std::chrono::microseconds> m_pause{std::chrono::microseconds(0)};
    std::atomic<size_t> m_breakIndex{0};
    std::mutex m_mutex;
    std::vector<std::string> m_ranges;
    std::vector<std::string> m_requests;
    std::string m_answerLines;
    std::vector<std::pair<std::string, std::string>> m_redirects;
    std::thread m_thread;
    std::vector<std::thread> m_answering;  // the serving thread's
};

}  // namespace te_test
