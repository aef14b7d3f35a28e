// A minimal HTTP/1.1 server on 127.0.0.1 for the transport's tests: one file,
// answered with ranges, and the faults a real server shows. One connection at
// a time on its own thread; every connection is closed after its answer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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
    kResetThenLonger     // kResetFirst, then a longer file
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
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() {
        m_stopping = true;
        if (m_thread.joinable()) m_thread.join();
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

private:
    bool Readable(int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }

    void Send(int, std::string_view bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = m_connection->Send(bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) return;
            sent += size_t(n);
        }
    }

    void Serve() {
        while (!m_stopping) {
            if (!Readable(m_listener, 50)) continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            m_connection = m_wrap ? m_wrap(fd) : std::make_unique<PlainConnection>(fd);
            if (m_connection) Answer(fd);
            m_connection.reset();
            ::close(fd);
        }
    }

    void Answer(int fd) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos &&
               (m_connection->Buffered() || Readable(fd, 5000))) {
            const ssize_t n = m_connection->Recv(buffer, sizeof buffer);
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
                if (path == from)
                    return Send(fd, "HTTP/1.1 302 Found\r\nLocation: " + to +
                                        "\r\nContent-Length: 0\r\n\r\n");
            index = m_ranges.size();
            m_ranges.push_back(range);
            answerLines = m_answerLines;
        }
        switch (m_fault) {
            case Fault::kStatus404:
                return Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            case Fault::kStatus500:
                return Send(fd, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
            case Fault::kRedirectLoop:
                return Send(fd, "HTTP/1.1 302 Found\r\nLocation: " + path +
                                    "x\r\nContent-Length: 0\r\n\r\n");
            default:
                break;
        }
        const bool first = index == 0;
        const bool ignoreRange =
            m_fault == Fault::kIgnoreRange || (m_fault == Fault::kResetFirstThen200 && !first);
        size_t from = 0;
        if (!range.empty() && !ignoreRange) from = std::stoul(range);
        if (from >= m_body.size() && from > 0)
            return Send(fd, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                std::to_string(m_body.size()) + "\r\nContent-Length: 0\r\n\r\n");
        std::string head = from ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        const std::string& body = m_fault == Fault::kResetThenLonger && !first ? m_longer : m_body;
        head += "Content-Length: " + std::to_string(body.size() - from) + "\r\n";
        head += first                                 ? "ETag: \"one\"\r\n"
                : m_fault == Fault::kResetThenNewEtag ? "ETag: \"two\"\r\n"
                                                      : "ETag: \"one\"\r\n";
        if (from)
            head += "Content-Range: bytes " + std::to_string(from) + "-" +
                    std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n";
        Send(fd, head + answerLines + "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n");
        const std::string_view data = std::string_view(body).substr(from);
        const bool breaks =
            first && (m_fault == Fault::kHoldFirst || m_fault == Fault::kResetFirst ||
                      m_fault == Fault::kResetFirstThen200 || m_fault == Fault::kResetThenNewEtag ||
                      m_fault == Fault::kResetThenLonger);
        if (!breaks) {
            Send(fd, data);
            if (m_fault == Fault::kOverlong) Send(fd, std::string(4096, 'X'));
            return;
        }
        Send(fd, data.substr(0, m_holdBytes));
        if (m_fault != Fault::kHoldFirst) return;
        // Held until released or until the client hangs up.
        for (int i = 0; i < 400 && !m_released && !m_stopping; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 25) > 0) return;
        }
        Send(fd, data.substr(m_holdBytes));
    }

    const std::string m_body;
    const std::string m_longer;
    const Fault m_fault;
    const size_t m_holdBytes;
    const ConnectionWrapper m_wrap;
    std::unique_ptr<Connection> m_connection;  // the server thread's current one
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_released{false};
    std::mutex m_mutex;
    std::vector<std::string> m_ranges;
    std::vector<std::string> m_requests;
    std::string m_answerLines;
    std::vector<std::pair<std::string, std::string>> m_redirects;
    std::thread m_thread;
};

}  // namespace te_test
