// The bare ranged sides of bench/engine_http_bench, our own minimal program
// over libcurl: one thread per connection, each an easy handle fetching its
// share of a file and writing it at its offsets. Kept beside the loopback server, the
// other helper of the benchmark that talks to the system.
#pragma once

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace te_test {

// One range of the bare four-connection side, written at its offsets.
struct BareRange {
    int fd;
    uint64_t offset;
};

inline size_t WriteAtOffset(char* data, size_t, size_t length, void* self) {
    auto* range = static_cast<BareRange*>(self);
    if (::pwrite(range->fd, data, length, off_t(range->offset)) != ssize_t(length)) return 0;
    range->offset += length;
    return length;
}

// Fetches url, size bytes, into path over connections ranges; sync puts the
// file on the disk at the end, as the engine does before it names a file finished.
inline bool CurlRangesDownload(const std::string& url, const std::filesystem::path& path,
                               uint64_t size, int connections, bool sync) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::vector<std::thread> threads;
    std::vector<int> done(size_t(connections), 0);
    for (int i = 0; i < connections; ++i) {
        threads.emplace_back([&, i] {
            const uint64_t begin = size * uint64_t(i) / uint64_t(connections),
                           end = size * uint64_t(i + 1) / uint64_t(connections);
            BareRange range{fd, begin};
            const std::string bytes = std::to_string(begin) + "-" + std::to_string(end - 1);
            CURL* curl = curl_easy_init();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
            curl_easy_setopt(curl, CURLOPT_RANGE, bytes.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteAtOffset);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &range);
            done[i] = curl_easy_perform(curl) == CURLE_OK && range.offset == end;
            curl_easy_cleanup(curl);
        });
    }
    for (std::thread& t : threads) t.join();
    const bool synced = !sync || ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && synced && std::count(done.begin(), done.end(), 1) == connections;
}

// Raises the soft limit of open files to the hard one.
inline void RaiseFileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return;
    files.rlim_cur = files.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &files);
}

}  // namespace te_test
