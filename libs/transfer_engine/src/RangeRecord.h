// The record of a download over byte ranges, kept in its ".vd.cfg" after the
// URL line: the file's size and validator and the ranges the data file holds.
// Its data file may have holes, so it is never resumed from its length once a
// record exists. Written whole with one pwrite and closed by a checksum line,
// so a kill never leaves half a record that reads as whole.
//
// Two range lists: "written" (in the data file, at least in the page cache)
// counts within the boot that wrote it; "synced" (written before the data
// file's last fdatasync) is what survives a power cut.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RangeSet.h"
#include "platform/file/FileDescriptor.h"

namespace te {

struct RangeRecord {
    uint64_t size = 0;
    std::string validator;  // the server's ETag or Last-Modified, tagged
    std::string boot;       // the boot the written ranges belong to
    RangeSet written;
    RangeSet synced;

    // The ranges to trust in the boot given.
    const RangeSet& Trusted(const std::string& currentBoot) const {
        return !boot.empty() && boot == currentBoot ? written : synced;
    }
};

// What a configuration file holds: the URL line and, after it, maybe a record.
struct ConfigText {
    std::string urlLine;  // without its newline
    enum class Record { kNone, kValid, kDamaged } state = Record::kNone;
    RangeRecord record;
};

ConfigText ParseConfig(std::string_view text);
std::string FormatConfig(std::string_view urlLine, const RangeRecord& record);
// This boot's identity (empty when the system does not tell it).
std::string CurrentBoot();

// The open ".vd.cfg" of a transfer: opened without following a link, and only
// when it is a regular file with one link. Owned by one transfer.
class ConfigFile final {
public:
    [[nodiscard]] bool Open(const std::u16string& path);
    std::optional<std::string> Read() const;
    // Replaces the contents with text in one write; a longer old tail is cut
    // after it (a kill in between leaves a tail the checksum line ends before).
    [[nodiscard]] bool Write(const std::string& text);
    // Puts the file on the disk.
    [[nodiscard]] bool Sync();

private:
    os::FileDescriptor m_fd;
};

}  // namespace te
