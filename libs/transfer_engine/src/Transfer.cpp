#include "Transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "ConnectionLimit.h"
#include "DataWriter.h"
#include "LoopbackRule.h"
#include "RateLimiter.h"
#include "ServerName.h"
#include "transfer_engine.h"

namespace te {

namespace {

// A redirect chain longer than this is a loop, or as good as one.
constexpr int kMaxRedirects = 8;
// Connections one download may open in a row while each brings new bytes: a
// reset resumes where it broke, a server that keeps breaking ends the task.
constexpr int kMaxAttempts = 5;
constexpr long kConnectTimeoutSeconds = 20;
// A connection that moves no byte for this long has timed out.
constexpr long kStallSeconds = 30;
constexpr long kReadBufferBytes = 256 * 1024;

// The value of the header line when its name is name (lower case, with the
// colon), without the blanks around it; nullopt for another header.
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name) {
    if (line.size() < name.size() ||
        !std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        }))
        return std::nullopt;
    std::string_view value = line.substr(name.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
        value.remove_suffix(1);
    return value;
}

bool IsHttp(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

// One connection's request: where its bytes go and what the server said.
struct TransferAttempt {
    Transfer& transfer;
    DataWriter& writer;
    CURL* curl;
    const bool http;
    uint64_t start;              // the first byte asked for
    uint64_t offset;             // where the next byte goes
    uint64_t size;               // the whole file's announced size; 0 unknown
    const std::string known;     // the file's validator from an earlier answer
    std::string validator{};     // this answer's ETag, else its Last-Modified
    std::string contentRange{};  // this answer's Content-Range
    std::string disposition{};   // this answer's Content-Disposition
    bool satisfied = false;      // the data file held every byte already
    bool answered = false;
    bool changed = false;  // the server's file is not the one the data file holds
    long status = 0;
    bool redirect = false;
    bool full = false;  // the announced size is written: any byte more is dropped
    WriteResult writeFailure = WriteResult::kDone;

    // The first bytes of the answer: a redirect's body is dropped, a failure
    // status ends the connection, a file whose length or validator changed
    // since an earlier answer ends the download, a whole file sent for a
    // range starts the data file afresh.
    bool Answer() {
        answered = true;
        if (!http) return true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        redirect = status >= 300 && status < 400;
        if (redirect) return true;
        // A download killed after its last byte but before its rename: the
        // range asked for starts at the file's end.
        satisfied =
            status == 416 && start > 0 && contentRange == "bytes */" + std::to_string(start);
        if (status >= 400) return false;
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        const uint64_t announced = length < 0 ? 0 : (status == 206 ? start : 0) + uint64_t(length);
        // Only a resumed connection can piece two versions together: a whole
        // file sent again replaces what the data file holds.
        changed = start > 0 && status == 206 &&
                  ((size && announced && announced != size) ||
                   (!known.empty() && !validator.empty() && validator != known));
        if (changed) return false;
        if (status != 206 && start > 0) {
            if (!writer.Truncate(0)) {
                writeFailure = WriteResult::kFailed;
                return false;
            }
            start = offset = 0;
        }
        if (announced) size = announced;
        return true;
    }

    size_t OnData(const char* data, size_t length) {
        if (!answered && !Answer()) return 0;
        if (redirect) return length;
        if (!answered || full) return 0;
        size_t take = length;
        if (size) take = size_t(std::min<uint64_t>(take, size - offset));
        writeFailure = writer.WriteAt(offset, data, take);
        if (writeFailure != WriteResult::kDone) return 0;
        offset += take;
        RateLimiter::Downloads().Take(take, transfer.m_stopping);
        transfer.m_options.limiter->Take(take, transfer.m_stopping);
        {
            os::MutexLock lock(transfer.m_mutex);
            transfer.m_status.state = TE_TASK_STATE_DOWNLOADING;
            transfer.m_status.fileSize = size;
            transfer.m_status.received = offset;
        }
        // Never past the announced size: a server sending more is cut off there.
        full = size && offset == size;
        return take == length ? length : 0;
    }

    // Keeps the validator of the answer whose headers these are (a redirect's
    // are forgotten with its status line).
    size_t OnHeader(std::string_view line) {
        if (line.rfind("HTTP/", 0) == 0) {
            validator.clear();
            contentRange.clear();
            disposition.clear();
        }
        if (const auto etag = HeaderValue(line, "etag:")) {
            validator = "etag:" + std::string(*etag);
        } else if (const auto modified = HeaderValue(line, "last-modified:")) {
            if (validator.rfind("etag:", 0) != 0)
                validator = "last-modified:" + std::string(*modified);
        } else if (const auto range = HeaderValue(line, "content-range:")) {
            contentRange = *range;
        } else if (const auto name = HeaderValue(line, "content-disposition:")) {
            disposition = *name;
        }
        return line.size();
    }

    static size_t Header(char* data, size_t, size_t length, void* self) {
        return static_cast<TransferAttempt*>(self)->OnHeader(std::string_view(data, length));
    }
    static size_t Data(char* data, size_t, size_t length, void* self) {
        return static_cast<TransferAttempt*>(self)->OnData(data, length);
    }
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* attempt = static_cast<TransferAttempt*>(self);
        curl_off_t speed = 0;
        curl_easy_getinfo(attempt->curl, CURLINFO_SPEED_DOWNLOAD_T, &speed);
        os::MutexLock lock(attempt->transfer.m_mutex);
        attempt->transfer.m_status.speed = uint64_t(std::max<curl_off_t>(speed, 0));
        return attempt->transfer.m_stopping ? 1 : 0;
    }
};

bool IsTransferUrl(const std::string& url) { return IsHttp(url) || url.rfind("ftp://", 0) == 0; }

std::unique_ptr<Transfer> Transfer::Start(std::string url, std::u16string dataPath,
                                          uint64_t knownSize, TransferOptions options) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<Transfer> transfer(
        new Transfer(std::move(url), std::move(dataPath), knownSize, std::move(options)));
    Transfer* running = transfer.get();
    if (!transfer->m_thread.Start([running] {
            running->Run();
            return 0u;
        }))
        return nullptr;
    return transfer;
}

Transfer::Transfer(std::string url, std::u16string dataPath, uint64_t knownSize,
                   TransferOptions options)
    : m_url(std::move(url)),
      m_dataPath(std::move(dataPath)),
      m_knownSize(knownSize),
      m_options(std::move(options)) {
    m_status.state = TE_TASK_STATE_CONNECTING;
    m_status.connections = 1;
}

Transfer::~Transfer() {
    m_stopping = true;
    (void)m_thread.Join(os::kInfinite);
}

TransferStatus Transfer::Status() const {
    os::MutexLock lock(m_mutex);
    return m_status;
}

void Transfer::Finish(int32_t state, uint32_t failureCode) {
    os::MutexLock lock(m_mutex);
    m_status.state = state;
    m_status.failureCode = failureCode;
    m_status.speed = 0;
    m_status.connections = 0;
}

void Transfer::TakeServerName(const std::string& disposition, const std::string& url) {
    std::string name = NameFromContentDisposition(disposition);
    if (name.empty()) name = NameFromUrl(url);
    os::MutexLock lock(m_mutex);
    m_status.serverName = std::move(name);
}

void Transfer::Run() {
    DataWriter writer;
    if (!writer.Open(m_dataPath + u".vd"))
        return Finish(TE_TASK_STATE_FAILED, TE_FAILURE_DATA_FILE);
    uint64_t offset = writer.Size(), size = m_knownSize;
    {
        os::MutexLock lock(m_mutex);
        m_status.received = offset;
    }
    std::string url = m_url;
    std::string validator;
    int redirects = 0, attempts = 0;
    while (!m_stopping) {
        if (LoopbackOnly() && !IsLoopbackHost(HostOf(url)))
            return Finish(TE_TASK_STATE_FAILED, TE_FAILURE_LOOPBACK_ONLY);
        const ConnectionSlot slot(*m_options.connections, m_stopping);
        if (!slot.Held()) return;
        CURL* curl = curl_easy_init();
        if (!curl) return Finish(TE_TASK_STATE_FAILED, TE_FAILURE_CONNECTION);
        RequestSetup setup;
        if (const uint32_t refused = setup.Apply(curl, m_options, url)) {
            curl_easy_cleanup(curl);
            return Finish(TE_TASK_STATE_FAILED, refused);
        }
        TransferAttempt attempt{*this, writer, curl, IsHttp(url), offset, offset, size, validator};
        const std::string range = std::to_string(offset) + "-";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // TE_CA_BUNDLE names a file of certificate authorities that replaces
        // the system's trust store (a test's own authority).
        if (const char* authorities = std::getenv("TE_CA_BUNDLE"); authorities && *authorities)
            curl_easy_setopt(curl, CURLOPT_CAINFO, authorities);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        // Large reads: fewer writes to the data file and fewer status updates.
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReadBufferBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TransferAttempt::Data);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &attempt);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TransferAttempt::Header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &attempt);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TransferAttempt::Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &attempt);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        // Redirects are followed here, one at a time, so that each hop meets
        // the loopback rule before its name is resolved.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        if (offset > 0) {
            if (attempt.http)
                curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
            else
                curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, curl_off_t(offset));
        }
        const CURLcode code = curl_easy_perform(curl);
        // An answer without a body (a 404, a redirect) is read here.
        if (!attempt.answered && code == CURLE_OK) (void)attempt.Answer();
        const char* location = nullptr;
        if (attempt.redirect) curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        const std::string next = location ? location : "";
        if (!attempt.http && attempt.size == 0) {
            curl_off_t length = -1;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length >= 0) attempt.size = attempt.start + uint64_t(length);
        }
        const uint32_t proxyFailure = setup.ProxyFailure(curl, code, attempt.status);
        curl_easy_cleanup(curl);
        const bool gained = attempt.offset > offset;
        offset = attempt.offset;
        size = attempt.size;
        if (attempt.answered && !attempt.redirect && !attempt.validator.empty())
            validator = attempt.validator;
        if (attempt.answered && !attempt.redirect && attempt.status < 400)
            TakeServerName(attempt.disposition, url);
        if (m_stopping) return;
        if (proxyFailure) return Finish(TE_TASK_STATE_FAILED, proxyFailure);
        if (attempt.writeFailure == WriteResult::kDiskFull)
            return Finish(TE_TASK_STATE_FAILED, TE_FAILURE_DISK_FULL);
        if (attempt.writeFailure == WriteResult::kFailed)
            return Finish(TE_TASK_STATE_FAILED, TE_FAILURE_DATA_FILE);
        if (attempt.redirect) {
            if (next.empty()) return Finish(TE_TASK_STATE_FAILED, TE_FAILURE_SERVER_ANSWER);
            if (++redirects > kMaxRedirects)
                return Finish(TE_TASK_STATE_FAILED, TE_FAILURE_REDIRECT_LOOP);
            url = next;
            continue;
        }
        if (attempt.changed) return Finish(TE_TASK_STATE_FAILED, TE_FAILURE_FILE_CHANGED);
        if (attempt.satisfied) {
            size = offset;
            break;
        }
        if (attempt.status >= 400) return Finish(TE_TASK_STATE_FAILED, TE_FAILURE_SERVER_ANSWER);
        const bool whole = size ? offset >= size : code == CURLE_OK;
        if (whole) break;
        if (!gained || ++attempts >= kMaxAttempts)
            return Finish(TE_TASK_STATE_FAILED, TE_FAILURE_CONNECTION);
    }
    if (m_stopping) return;
    const WriteResult flushed = writer.Flush();
    if (flushed != WriteResult::kDone)
        return Finish(TE_TASK_STATE_FAILED, flushed == WriteResult::kDiskFull
                                                ? TE_FAILURE_DISK_FULL
                                                : TE_FAILURE_DATA_FILE);
    {
        os::MutexLock lock(m_mutex);
        m_status.fileSize = offset;
        m_status.received = offset;
    }
    Finish(TE_TASK_STATE_COMPLETE, 0);
}

}  // namespace te
