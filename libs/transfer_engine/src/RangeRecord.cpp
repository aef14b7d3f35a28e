/*
 * Converts a download's resume record to and from text and does the file access for it.
 * FormatConfig writes the URL line, a magic line, five keyed lines and a checksum; ParseConfig
 * accepts a record only if all of these agree, and otherwise hands back an empty one marked
 * damaged. ConfigFile moves that text through one descriptor that Open must have set first.
 * CurrentBoot supplies the identity that decides which of a record's two range lists is believed.
 */
#include "RangeRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "platform/text/Text.h"

namespace te {

namespace {

constexpr std::string_view kMagic = "torvane-ranges 1\n";
// A record's text longer than this is not one of ours.
constexpr size_t kMaxConfigBytes = 16 << 20;

uint64_t Checksum(std::string_view text) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// Each range has a leading space, so two ranges read " 0-100 200-300" and an empty set gives an
// empty string, which ParseRanges takes back as no ranges.
std::string FormatRanges(const RangeSet& set) {
    std::string text;
    for (const ByteRange& r : set.Ranges())
        text += " " + std::to_string(r.begin) + "-" + std::to_string(r.end);
    return text;
}

bool ParseNumber(std::string_view& text, uint64_t* value) {
    // from_chars skips no spaces and takes no sign for an unsigned value, and it reports a number
    // beyond 64 bits as an error. On failure text does not move.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    if (error != std::errc() || end == text.data()) return false;
    text.remove_prefix(size_t(end - text.data()));
    return true;
}

bool ParseRanges(std::string_view text, uint64_t size, RangeSet* set) {
    while (!text.empty()) {
        uint64_t begin = 0, end = 0;
        if (text.front() != ' ') return false;
        text.remove_prefix(1);
        if (!ParseNumber(text, &begin) || text.empty() || text.front() != '-') return false;
        text.remove_prefix(1);
        // An empty or reversed range, or one past the file's size, rejects the whole list. With
        // size 250, " 0-100 200-300" fails at its second range.
        if (!ParseNumber(text, &end) || begin >= end || end > size) return false;
        set->Add(begin, end);
    }
    return true;
}

// The value of the line "key..." at the front of text, which moves past it.
std::optional<std::string_view> Line(std::string_view& text, std::string_view key) {
    const size_t newline = text.find('\n');
    if (newline == std::string_view::npos || text.substr(0, key.size()) != key) return std::nullopt;
    // The key matched and holds no newline, so the newline lies at or after the key's end and this
    // length cannot wrap.
    const std::string_view value = text.substr(key.size(), newline - key.size());
    text.remove_prefix(newline + 1);
    return value;
}

bool ParseRecord(std::string_view text, RangeRecord* record) {
    // The first checksum line ends the record: a longer old record's tail may follow.
    const size_t sumLineAt = text.find("\nsum ");
    if (sumLineAt == std::string_view::npos) return false;
    // The sum keeps the newline before "sum " inside the checksummed text. The caller has checked
    // the magic line, so sumAt is at least its length and the body below cannot have a negative
    // length.
    const size_t sumAt = sumLineAt + 1;
    std::string_view sumLine = text.substr(sumAt);
    const auto sum = Line(sumLine, "sum ");
    char expected[17];
    std::snprintf(expected, sizeof expected, "%016llx",
                  static_cast<unsigned long long>(Checksum(text.substr(0, sumAt))));
    if (!sum || *sum != expected) return false;
    std::string_view body = text.substr(kMagic.size(), sumAt - kMagic.size());
    // The lines must stand in the order FormatConfig writes them. A missing one leaves body where
    // it was, and the test below rejects the record, as it does when extra text remains.
    const auto size = Line(body, "size ");
    const auto validator = Line(body, "validator ");
    const auto boot = Line(body, "boot ");
    const auto written = Line(body, "written");
    const auto synced = Line(body, "synced");
    std::string_view sizeText = size.value_or("");
    if (!size || !validator || !boot || !written || !synced || !body.empty() ||
        !ParseNumber(sizeText, &record->size) || !sizeText.empty())
        return false;
    record->validator = *validator;
    record->boot = *boot;
    // A failure here can leave the record partly filled; ParseConfig resets it.
    return ParseRanges(*written, record->size, &record->written) &&
           ParseRanges(*synced, record->size, &record->synced);
}

}  // namespace

ConfigText ParseConfig(std::string_view text) {
    ConfigText config;
    const size_t newline = text.find('\n');
    config.urlLine = text.substr(0, newline);
    if (newline == std::string_view::npos) return config;
    const std::string_view rest = text.substr(newline + 1);
    // A URL line with nothing after its newline means no record was written, which is not the same
    // as a damaged one.
    if (rest.empty()) return config;
    config.state = rest.substr(0, kMagic.size()) == kMagic && ParseRecord(rest, &config.record)
                       ? ConfigText::Record::kValid
                       : ConfigText::Record::kDamaged;
    if (config.state == ConfigText::Record::kDamaged) config.record = RangeRecord{};
    return config;
}

std::string FormatConfig(std::string_view urlLine, const RangeRecord& record) {
    std::string body(kMagic);
    body += "size " + std::to_string(record.size) + "\n";
    body += "validator " + record.validator + "\n";
    body += "boot " + record.boot + "\n";
    body += "written" + FormatRanges(record.written) + "\n";
    body += "synced" + FormatRanges(record.synced) + "\n";
    char sum[32];
    // The checksum covers the magic line through the newline of the synced line, the same bytes
    // ParseRecord hashes. The URL line is outside it.
    std::snprintf(sum, sizeof sum, "sum %016llx\n",
                  static_cast<unsigned long long>(Checksum(body)));
    return std::string(urlLine) + "\n" + body + sum;
}

std::string CurrentBoot() {
    const os::FileDescriptor fd(::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC));
    char id[64] = {};
    const ssize_t n = fd.valid() ? ::read(fd.get(), id, sizeof id - 1) : -1;
    // A failed read gives an empty identity, with which RangeRecord::Trusted falls back to the
    // synced ranges.
    std::string boot(id, n > 0 ? size_t(n) : 0);
    while (!boot.empty() && (boot.back() == '\n' || boot.back() == ' ')) boot.pop_back();
    return boot;
}

bool ConfigFile::Open(const std::u16string& path) {
    const std::optional<std::string> native = os::ToNativePath(path);
    if (!native || native->empty()) return false;
    os::FileDescriptor fd(::open(native->c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // The checks run on the open descriptor, so they describe the very file that will be read and
    // written, even if the path changes meanwhile. m_fd is replaced only once they pass.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        return false;
    m_fd = std::move(fd);
    return true;
}

std::optional<std::string> ConfigFile::Read() const {
    std::string text;
    char buffer[64 * 1024];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(m_fd.get(), buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, size_t(n));
        at += n;
        if (text.size() > kMaxConfigBytes) return std::nullopt;
    }
}

bool ConfigFile::Write(const std::string& text) {
    ssize_t n;
    do {
        n = ::pwrite(m_fd.get(), text.data(), text.size(), 0);
    } while (n < 0 && errno == EINTR);
    // A short write counts as failure and skips the cut. Cutting comes after writing, so the old
    // text is not thrown away before the new one is in place.
    return n == ssize_t(text.size()) && ::ftruncate(m_fd.get(), off_t(text.size())) == 0;
}

bool ConfigFile::Sync() { return ::fdatasync(m_fd.get()) == 0; }

}  // namespace te
