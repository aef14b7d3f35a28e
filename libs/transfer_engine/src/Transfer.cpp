#include "Transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "ConnectionLimit.h"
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
// Connections one task opens to its server at most.
constexpr uint32_t kMaxConnections = 16;
// The data file is put on the disk, and the record's synced ranges follow, at
// most this often while bytes arrive (a power cut loses at most this much).
constexpr double kSyncSeconds = 5;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

// "bytes FIRST-LAST/TOTAL": its first byte and total (0 when "*"); nullopt
// when it is not of that form.
std::optional<std::pair<uint64_t, uint64_t>> ParseContentRange(std::string_view value) {
    if (value.substr(0, 6) != "bytes ") return std::nullopt;
    value.remove_prefix(6);
    const size_t dash = value.find('-'), slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    const std::string first(value.substr(0, dash)), total(value.substr(slash + 1));
    if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const bool totalKnown = total != "*";
    if (totalKnown && (total.empty() || total.find_first_not_of("0123456789") != std::string::npos))
        return std::nullopt;
    return std::make_pair(std::stoull(first), totalKnown ? std::stoull(total) : 0);
}

}  // namespace

// One request of one connection: the bytes of its slot from `from` on, and
// what the server said about them.
struct TransferAttempt {
    Transfer& transfer;
    CURL* curl;
    const size_t slot;
    const bool http;
    const uint64_t from;         // the first byte asked for
    const bool rangeAsked;       // the request names a range
    const std::string& url;      // after the redirects so far
    std::string validator{};     // this answer's ETag, else its Last-Modified
    std::string contentRange{};  // this answer's Content-Range
    std::string disposition{};   // this answer's Content-Disposition
    bool acceptRanges = false;   // "Accept-Ranges: bytes"
    bool answered = false;
    bool redirect = false;
    bool satisfied = false;   // the data file held every byte already
    bool changed = false;     // the server's file is not the one the data file holds
    bool badRange = false;    // a range other than the one asked for
    bool reachedEnd = false;  // the slot is written: what follows is another's, or past the file
    bool fromStart = false;   // the whole file came for the range: written from byte 0
    long status = 0;
    uint64_t sincePersist = 0;
    WriteResult writeFailure = WriteResult::kDone;

    // The first bytes of the answer: a redirect's body is dropped, a failure
    // status ends the connection, a file whose length or validator changed
    // since an earlier answer ends the download, a whole file sent for a
    // range restarts the download on this one connection (or, while others
    // run, on a new one once they stopped).
    bool Answer() {
        answered = true;
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (!http) {
            os::MutexLock lock(transfer.m_mutex);
            if (!transfer.m_pieces.Known() && length >= 0)
                transfer.m_pieces.SetSize(from + uint64_t(length));
            transfer.m_status.ranges = false;
            return Answered();
        }
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        redirect = status >= 300 && status < 400;
        if (redirect) return true;
        {
            os::MutexLock lock(transfer.m_mutex);
            Pieces& pieces = transfer.m_pieces;
            // A download killed after its last byte but before its rename: the
            // range asked for starts at the file's end.
            satisfied = status == 416 && from > 0 &&
                        contentRange == "bytes */" + std::to_string(from) &&
                        (!pieces.Known() || pieces.Size() == from);
            if (status >= 400) return false;
            uint64_t announced = length < 0 ? 0 : uint64_t(length);
            if (status == 206) {
                const auto range = ParseContentRange(contentRange);
                badRange = !range || range->first != from;
                if (badRange) return false;
                announced = range->second ? range->second : length < 0 ? 0 : from + announced;
            }
            const uint64_t size = pieces.Known() ? pieces.Size() : 0;
            // Only a range can piece two versions together: a whole file sent
            // again replaces what the data file holds.
            changed = rangeAsked && status == 206 &&
                      ((size && announced && announced != size) ||
                       (!transfer.m_validator.empty() && !validator.empty() &&
                        validator != transfer.m_validator));
            if (changed) return false;
            if (!validator.empty()) transfer.m_validator = validator;
            if (rangeAsked && status != 206) {
                transfer.m_status.ranges = false;
                if (pieces.Active() > 1 || transfer.m_restart) {
                    transfer.m_restart = true;
                    transfer.m_changed.notify_all();
                    return false;
                }
                pieces.Restart(slot, announced);
                transfer.m_synced = RangeSet{};
                fromStart = true;
            } else if (announced && (!size || !rangeAsked)) {
                pieces.SetSize(announced);
            }
            transfer.m_status.ranges = transfer.m_status.ranges && (status == 206 || acceptRanges);
        }
        // The one connection goes on as the only one, from the file's start:
        // the record first claims nothing, then the data file is emptied.
        if (fromStart) {
            transfer.Persist(false);
            if (!transfer.m_writer.Truncate(0)) {
                writeFailure = WriteResult::kFailed;
                return false;
            }
        }
        os::MutexLock lock(transfer.m_mutex);
        return Answered();
    }

    // The first answer tells the control thread whether more connections may
    // follow, and where the file is after the redirects.
    bool Answered() REQUIRES(transfer.m_mutex) {
        if (!transfer.m_answered) {
            transfer.m_answered = true;
            transfer.m_location = url;
            transfer.m_changed.notify_all();
        }
        return true;
    }

    size_t OnData(const char* data, size_t length) {
        if (!answered && !Answer()) return 0;
        if (redirect || satisfied) return length;
        uint64_t offset = 0, room = 0;
        {
            os::MutexLock lock(transfer.m_mutex);
            if (transfer.m_failed || transfer.m_restart) return 0;
            const Pieces::Slot& s = transfer.m_pieces.Get(slot);
            offset = s.next;
            room = s.end - s.next;
        }
        // Never past the slot's end: what follows is another connection's, or
        // past the announced size (a server sending more is cut off there).
        const size_t take = size_t(std::min<uint64_t>(length, room));
        if (take > 0) {
            writeFailure = transfer.m_writer.WriteAt(offset, data, take);
            if (writeFailure != WriteResult::kDone) return 0;
            os::MutexLock lock(transfer.m_mutex);
            // A slot is cut only a block or more past its next byte, beyond
            // any one read.
            reachedEnd = !transfer.m_pieces.Advance(slot, take);
            transfer.m_status.state = TE_TASK_STATE_DOWNLOADING;
        }
        sincePersist += take;
        if (sincePersist >= Pieces::kBlockBytes) {
            transfer.m_writer.StartWriteback(offset + take - sincePersist, sincePersist);
            sincePersist = 0;
            transfer.Persist(false);
        }
        RateLimiter::Downloads().Take(take, transfer.m_stopping);
        transfer.m_options.limiter->Take(take, transfer.m_stopping);
        if (take < length || reachedEnd) {
            reachedEnd = true;
            return 0;
        }
        return length;
    }

    // Keeps the validator of the answer whose headers these are (a redirect's
    // are forgotten with its status line).
    size_t OnHeader(std::string_view line) {
        if (line.rfind("HTTP/", 0) == 0) {
            validator.clear();
            contentRange.clear();
            disposition.clear();
            acceptRanges = false;
        }
        if (const auto etag = HeaderValue(line, "etag:")) {
            validator = "etag:" + std::string(*etag);
        } else if (const auto modified = HeaderValue(line, "last-modified:")) {
            if (validator.rfind("etag:", 0) != 0)
                validator = "last-modified:" + std::string(*modified);
        } else if (const auto range = HeaderValue(line, "content-range:")) {
            contentRange = *range;
        } else if (const auto accepts = HeaderValue(line, "accept-ranges:")) {
            acceptRanges = *accepts == "bytes";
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
        attempt->transfer.m_speeds[attempt->slot] = uint64_t(std::max<curl_off_t>(speed, 0));
        return attempt->transfer.m_stopping || attempt->transfer.m_failed ? 1 : 0;
    }
};

namespace {

// Every option of one connection's easy handle, set in this one place.
void SetUpConnection(CURL* curl, const std::string& url, TransferAttempt* attempt) {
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
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, attempt);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TransferAttempt::Header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, attempt);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TransferAttempt::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, attempt);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // Redirects are followed by the transfer, one at a time, so that each hop
    // meets the loopback rule before its name is resolved.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
}

}  // namespace

bool IsTransferUrl(const std::string& url) { return IsHttp(url) || url.rfind("ftp://", 0) == 0; }

std::unique_ptr<Transfer> Transfer::Start(std::string url, std::u16string dataPath,
                                          uint64_t knownSize, uint32_t connections,
                                          TransferOptions options) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<Transfer> transfer(new Transfer(std::move(url), std::move(dataPath), knownSize,
                                                    connections, std::move(options)));
    // Loaded before the transfer is seen by any other thread.
    transfer->m_loaded = transfer->Load();
    Transfer* running = transfer.get();
    if (!transfer->m_thread.Start([running] {
            running->Run();
            return 0u;
        }))
        return nullptr;
    return transfer;
}

Transfer::Transfer(std::string url, std::u16string dataPath, uint64_t knownSize,
                   uint32_t connections, TransferOptions options)
    : m_url(std::move(url)),
      m_dataPath(std::move(dataPath)),
      m_knownSize(knownSize),
      m_connections(std::clamp<uint32_t>(connections, 1, kMaxConnections)),
      m_options(std::move(options)),
      m_boot(CurrentBoot()) {
    m_status.state = TE_TASK_STATE_CONNECTING;
}

Transfer::~Transfer() {
    m_stopping = true;
    (void)m_thread.Join(os::kInfinite);
}

TransferStatus Transfer::Status() const {
    os::MutexLock lock(m_mutex);
    TransferStatus status = m_status;
    const RangeSet written = m_pieces.Written();
    status.written = written.Ranges();
    status.received = written.Bytes();
    status.fileSize = m_pieces.Size();
    const bool running =
        status.state != TE_TASK_STATE_COMPLETE && status.state != TE_TASK_STATE_FAILED;
    status.connections = running ? std::max<uint32_t>(m_pieces.Active(), 1) : 0;
    status.speed = 0;
    if (running)
        for (uint64_t speed : m_speeds) status.speed += speed;
    return status;
}

void Transfer::Finish(int32_t state, uint32_t failureCode) {
    os::MutexLock lock(m_mutex);
    m_status.state = state;
    m_status.failureCode = failureCode;
}

void Transfer::TakeServerName(const std::string& disposition, const std::string& url) {
    std::string name = NameFromContentDisposition(disposition);
    if (name.empty()) name = NameFromUrl(url);
    os::MutexLock lock(m_mutex);
    m_status.serverName = std::move(name);
}

void Transfer::Fail(uint32_t failureCode) {
    os::MutexLock lock(m_mutex);
    if (m_failed) return;
    m_failed = true;
    m_status.failureCode = failureCode;
}

bool Transfer::Load() {
    if (!m_writer.Open(m_dataPath + u".vd")) return false;
    RangeSet done;
    uint64_t size = m_knownSize;
    bool recording = false, fresh = false;
    std::string validator;
    RangeSet synced;
    m_hasConfig = m_config.Open(m_dataPath + u".vd.cfg");
    if (m_hasConfig) {
        const std::optional<std::string> text = m_config.Read();
        if (!text) return false;
        ConfigText config = ParseConfig(*text);
        {
            const size_t newline = text->find('\n');
            os::MutexLock lock(m_persistMutex);
            m_urlLine = config.urlLine;
            m_tail = newline == std::string::npos ? "" : text->substr(newline);
        }
        recording = config.state != ConfigText::Record::kNone;
        // A damaged record cannot say where the holes are: start afresh.
        fresh = config.state == ConfigText::Record::kDamaged;
        if (config.state == ConfigText::Record::kValid) {
            size = config.record.size;
            done = config.record.Trusted(m_boot);
            synced = config.record.synced;
            validator = config.record.validator;
        }
    }
    if (fresh && !m_writer.Truncate(0)) return false;
    // Without a record, one connection wrote the data file from its start.
    if (!recording) done.Add(0, m_writer.Size());
    {
        os::MutexLock lock(m_mutex);
        m_pieces.Reset(size, std::move(done));
        m_recording = recording;
        m_validator = validator;
        m_synced = synced;
        m_lastSync = Now();
    }
    if (fresh) Persist(false);
    return true;
}

void Transfer::Persist(bool sync) {
    if (!m_hasConfig) return;
    RangeRecord record;
    uint64_t snapshot = 0;
    {
        os::MutexLock lock(m_mutex);
        if (!m_recording) return;
        record.size = m_pieces.Size();
        record.validator = m_validator;
        record.boot = m_boot;
        record.written = m_pieces.Written();
        record.synced = m_synced;
        snapshot = ++m_snapshots;
        const double now = Now();
        if (now - m_lastSync >= kSyncSeconds) sync = true;
        if (sync) m_lastSync = now;
    }
    // Every byte written before the sync is on the disk after it.
    if (sync && m_writer.Flush() == WriteResult::kDone) {
        record.synced = record.written;
        os::MutexLock lock(m_mutex);
        m_synced = record.written;
    }
    os::MutexLock lock(m_persistMutex);
    // A later snapshot was written already: an older one would claim less.
    if (snapshot < m_persisted) return;
    m_persisted = snapshot;
    const std::string text = FormatConfig(m_urlLine, record);
    m_tail = text.substr(m_urlLine.size());
    if (m_config.Write(text) && sync) (void)m_config.Sync();
}

bool Transfer::UpdateUrlLine(std::string urlLine) {
    if (!KeepsConfig()) return false;
    os::MutexLock lock(m_persistMutex);
    m_urlLine = std::move(urlLine);
    return m_config.Write(m_urlLine + m_tail);
}

void Transfer::StartConnection(bool first) {
    m_workers.push_back(std::make_unique<os::Thread>());
    if (m_workers.back()->Start([this] {
            Work();
            return 0u;
        }))
        return;
    if (first) Fail(TE_FAILURE_CONNECTION);
    ConnectionEnded();
}

void Transfer::ConnectionEnded() {
    os::MutexLock lock(m_mutex);
    --m_running;
    m_changed.notify_all();
}

void Transfer::Work() {
    while (!m_stopping) {
        size_t slot = 0;
        bool split = false, created = false;
        {
            os::MutexLock lock(m_mutex);
            if (m_failed || m_restart) break;
            // Splitting a slot leaves holes in the data file: only where a
            // record can say where they are.
            const std::optional<size_t> taken =
                m_pieces.Take(m_hasConfig && m_status.ranges ? &split : nullptr);
            if (!taken) break;
            slot = *taken;
            if (m_speeds.size() <= slot) m_speeds.resize(slot + 1);
            created = split && !m_recording;
            if (created) m_recording = true;
        }
        // The record exists before any byte lands beyond a hole.
        if (created) Persist(false);
        const bool more = Fetch(slot);
        {
            os::MutexLock lock(m_mutex);
            m_pieces.End(slot);
            m_speeds[slot] = 0;
        }
        if (!more) break;
    }
    ConnectionEnded();
}

bool Transfer::Fetch(size_t slot) {
    std::string url;
    {
        os::MutexLock lock(m_mutex);
        url = m_location.empty() ? m_url : m_location;
    }
    int redirects = 0, attempts = 0;
    bool gainedAny = false;
    while (!m_stopping) {
        if (LoopbackOnly() && !IsLoopbackHost(HostOf(url))) {
            Fail(TE_FAILURE_LOOPBACK_ONLY);
            return false;
        }
        uint64_t from = 0, end = 0, size = 0;
        bool rangeAsked = false, alone = true;
        {
            os::MutexLock lock(m_mutex);
            if (m_failed || m_restart) return false;
            const Pieces::Slot& s = m_pieces.Get(slot);
            from = s.next;
            end = s.end;
            size = m_pieces.Size();
            // Any byte the data file holds must meet the same file: past the
            // first byte of a new download, the request names its range.
            rangeAsked = from > 0 || (m_status.ranges && (end < size || m_recording));
            alone = m_pieces.Active() == 1;
        }
        if (end != Pieces::kOpenEnd && from >= end) return true;
        const ConnectionSlot held(*m_options.connections, m_stopping);
        if (!held.Held()) return false;
        CURL* curl = curl_easy_init();
        if (!curl) {
            Fail(TE_FAILURE_CONNECTION);
            return false;
        }
        RequestSetup setup;
        // Credentials go to the task's own host only, never where it redirects.
        if (const uint32_t refused =
                setup.Apply(curl, m_options, url, HostOf(url) == HostOf(m_url))) {
            curl_easy_cleanup(curl);
            Fail(refused);
            return false;
        }
        const bool http = IsHttp(url);
        TransferAttempt attempt{*this, curl, slot, http, from, rangeAsked, url};
        SetUpConnection(curl, url, &attempt);
        const std::string range =
            std::to_string(from) + "-" +
            (end == Pieces::kOpenEnd || end == size ? "" : std::to_string(end - 1));
        if (rangeAsked && http) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        if (from > 0 && !http) curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, curl_off_t(from));
        const CURLcode code = curl_easy_perform(curl);
        // An answer without a body (a 404, a redirect) is read here.
        if (!attempt.answered && code == CURLE_OK) (void)attempt.Answer();
        const char* location = nullptr;
        if (attempt.redirect) curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        const std::string next = location ? location : "";
        const uint32_t proxyFailure = setup.ProxyFailure(curl, code, attempt.status);
        curl_easy_cleanup(curl);
        if (attempt.answered && !attempt.redirect && attempt.status < 400)
            TakeServerName(attempt.disposition, url);
        bool gained = false, open = false, finished = false, restarting = false;
        {
            os::MutexLock lock(m_mutex);
            const Pieces::Slot& s = m_pieces.Get(slot);
            gained = s.next > (attempt.fromStart ? 0 : from);
            open = s.end == Pieces::kOpenEnd;
            alone = alone && m_pieces.Active() == 1;
            // An answer of unknown length ends with its connection.
            if (open && code == CURLE_OK && !attempt.redirect && attempt.status < 400)
                m_pieces.SetSize(s.next);
            finished = s.end != Pieces::kOpenEnd && s.next >= s.end;
            restarting = m_restart;
            m_speeds[slot] = 0;
        }
        gainedAny = gainedAny || gained;
        // A restart on one connection ends this one, whatever it got.
        if (m_stopping || restarting) return false;
        if (proxyFailure) {
            Fail(proxyFailure);
            return false;
        }
        if (attempt.writeFailure != WriteResult::kDone) {
            Fail(attempt.writeFailure == WriteResult::kDiskFull ? TE_FAILURE_DISK_FULL
                                                                : TE_FAILURE_DATA_FILE);
            return false;
        }
        if (attempt.redirect) {
            if (next.empty()) {
                Fail(TE_FAILURE_SERVER_ANSWER);
                return false;
            }
            if (++redirects > kMaxRedirects) {
                Fail(TE_FAILURE_REDIRECT_LOOP);
                return false;
            }
            url = next;
            continue;
        }
        if (attempt.changed) {
            Fail(TE_FAILURE_FILE_CHANGED);
            return false;
        }
        if (attempt.satisfied) {
            os::MutexLock lock(m_mutex);
            m_pieces.SetSize(from);
            return true;
        }
        if (attempt.reachedEnd || finished) continue;
        // A further connection the server turns away leaves its slot to the
        // connections that run.
        const bool refused = attempt.badRange || attempt.status >= 400 || !gained;
        if (refused && !gainedAny && !alone) return false;
        if (attempt.badRange || attempt.status >= 400) {
            Fail(TE_FAILURE_SERVER_ANSWER);
            return false;
        }
        if (code == CURLE_OK && !gained && !open) {
            // A clean end of an answer that brought nothing: the server has
            // nothing more to give for this range.
            Fail(TE_FAILURE_CONNECTION);
            return false;
        }
        if (code == CURLE_OK && gained) continue;
        if (!gained || ++attempts >= kMaxAttempts) {
            Fail(TE_FAILURE_CONNECTION);
            return false;
        }
    }
    return false;
}

void Transfer::Run() {
    if (!m_loaded) return Finish(TE_TASK_STATE_FAILED, TE_FAILURE_DATA_FILE);
    for (;;) {
        {
            os::MutexLock lock(m_mutex);
            m_answered = false;
            m_running = 1;
        }
        StartConnection(true);
        bool more = false;
        {
            os::MutexLock lock(m_mutex);
            while (!m_answered && m_running > 0) lock.Wait(m_changed);
            more = m_answered && m_status.ranges && !m_failed && !m_restart;
            if (more) m_running += m_connections - 1;
        }
        // The first answer allows byte ranges: the other connections follow.
        for (uint32_t i = 1; more && i < m_connections; ++i) StartConnection(false);
        {
            os::MutexLock lock(m_mutex);
            while (m_running > 0) lock.Wait(m_changed);
        }
        for (const auto& worker : m_workers) (void)worker->Join(os::kInfinite);
        m_workers.clear();
        bool restart = false;
        {
            os::MutexLock lock(m_mutex);
            restart = m_restart && !m_failed && !m_stopping;
            if (restart) {
                // The server sends only whole files: one connection, from the start.
                m_restart = false;
                m_pieces.Reset(m_pieces.Size(), {});
                m_synced = RangeSet{};
            }
        }
        if (!restart) break;
        Persist(false);
        if (!m_writer.Truncate(0)) {
            Fail(TE_FAILURE_DATA_FILE);
            break;
        }
    }
    bool failed = false, complete = false;
    {
        os::MutexLock lock(m_mutex);
        failed = m_failed;
        complete = m_pieces.Complete();
    }
    if (m_stopping || failed || !complete) Persist(true);
    if (m_stopping) return;
    if (failed) return Finish(TE_TASK_STATE_FAILED, Status().failureCode);
    if (!complete) return Finish(TE_TASK_STATE_FAILED, TE_FAILURE_CONNECTION);
    const WriteResult flushed = m_writer.Flush();
    if (flushed != WriteResult::kDone)
        return Finish(TE_TASK_STATE_FAILED, flushed == WriteResult::kDiskFull
                                                ? TE_FAILURE_DISK_FULL
                                                : TE_FAILURE_DATA_FILE);
    Finish(TE_TASK_STATE_COMPLETE, 0);
}

}  // namespace te
