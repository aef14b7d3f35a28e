// What a loopback server's answers carried, and the pace they keep: a
// connection wrapper for te_test::LoopbackHttpServer over plain connections
// that counts the body bytes of every answer (its head aside) and, while a
// rate is set, holds each connection to that many bytes per second, so that a
// client can be killed mid-download. Shared by the server's connection threads
// and the test's thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>

#include "libs/transfer_engine/tests/net/LoopbackHttpServer.h"

namespace te_test {

class ServedBytes {
public:
    ServedBytes() = default;
    ServedBytes(const ServedBytes&) = delete;
    ServedBytes& operator=(const ServedBytes&) = delete;

    // Wraps each accepted connection; the server must not outlive this object.
    ConnectionWrapper Wrapper() {
        return [this](int fd) { return std::make_unique<PacedConnection>(fd, *this); };
    }
    // Body bytes sent so far, over every answer.
    uint64_t BodyBytes() const { return m_bodyBytes; }
    // Bytes per second each connection may send, counted from its start (set
    // it before a connection or lift it during one); 0: no pace.
    void SetRate(uint64_t bytesPerSecond) { m_rate = bytesPerSecond; }

private:
    class PacedConnection final : public Connection {
    public:
        PacedConnection(int fd, ServedBytes& owner) : m_plain(fd), m_owner(owner) {}
        ssize_t Recv(char* buffer, size_t size) override { return m_plain.Recv(buffer, size); }
        ssize_t Send(const char* data, size_t size) override {
            const uint64_t rate = m_owner.m_rate;
            if (rate) {
                // Slices of a twentieth of a second, each sent when it is due.
                size = std::min<size_t>(size, std::max<uint64_t>(rate / 20, 1024));
                const std::chrono::duration<double> due(double(m_sent + size) / double(rate));
                std::this_thread::sleep_until(
                    m_start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(due));
            }
            const ssize_t sent = m_plain.Send(data, size);
            if (sent > 0) Count(std::string_view(data, size_t(sent)));
            return sent;
        }

    private:
        // Each connection carries one answer: the bytes after its head's blank
        // line are body bytes.
        void Count(std::string_view bytes) {
            m_sent += bytes.size();
            size_t at = 0;
            for (; at < bytes.size() && m_headMatched < 4; ++at) {
                const char expected = "\r\n\r\n"[m_headMatched];
                m_headMatched = bytes[at] == expected ? m_headMatched + 1 : bytes[at] == '\r';
            }
            m_owner.m_bodyBytes += bytes.size() - at;
        }

        PlainConnection m_plain;
        ServedBytes& m_owner;
        const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
        uint64_t m_sent = 0;
        int m_headMatched = 0;
    };

    std::atomic<uint64_t> m_bodyBytes{0};
    std::atomic<uint64_t> m_rate{0};
};

}  // namespace te_test
