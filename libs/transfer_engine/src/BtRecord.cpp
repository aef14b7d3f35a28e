/*
 * Turns the list of files a download made into text and back. Formatting writes one line per file
 * and hides its folder and name in hex, so spaces or line breaks in a name cannot upset the
 * layout. Parsing walks the lines and keeps just those whose three parts all read, so a damaged
 * line costs one file and not the list.
 */
#include "BtRecord.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/text/Text.h"

namespace te {

namespace {

// The whole text must be one decimal number: a sign, a space, an empty text or a value past 64
// bits gives nullopt, and so does "12x", where reading stops before the end.
std::optional<uint64_t> ReadNumber(std::string_view text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<std::string> ReadHex(std::string_view digits) {
    if (digits.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        // Each pair of digits is read alone, and the end check refuses a pair like "4g", which
        // from_chars would otherwise accept as 4.
        const auto [end, error] =
            std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
        if (error != std::errc() || end != digits.data() + i + 2) return std::nullopt;
        bytes += char(value);
    }
    return bytes;
}

}  // namespace

std::string FormatBtRecord(const std::vector<BtMadeFile>& made) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "te\n";
    for (const BtMadeFile& file : made) {
        text += std::to_string(file.id.device) + ' ' + std::to_string(file.id.inode) + ' ';
        // A zero character parts folder from name, as neither can hold one in a path: folder "a"
        // and name "b" are written as 610062.
        const std::u16string joined = file.folder + u'\0' + file.name;
        for (const unsigned char c : os::ToUtf8(joined)) {
            text += kDigits[c >> 4];
            text += kDigits[c & 15];
        }
        text += '\n';
    }
    return text;
}

bool IsBtRecord(std::string_view text) { return text.starts_with("te\n"); }

std::vector<BtMadeFile> ParseBtRecord(std::string_view text) {
    std::vector<BtMadeFile> made;
    for (size_t begin = 0; begin < text.size();) {
        // A last line without a line break ends at the text's size; begin then passes the size and
        // the loop stops.
        const size_t end = std::min(text.find('\n', begin), text.size());
        const std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        const size_t first = line.find(' ');
        const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        // The first line "te" has no spaces, so it is dropped here like any line without its three
        // parts.
        if (second == std::string_view::npos) continue;
        const std::optional<uint64_t> device = ReadNumber(line.substr(0, first));
        const std::optional<uint64_t> inode =
            ReadNumber(line.substr(first + 1, second - first - 1));
        const std::optional<std::string> bytes = ReadHex(line.substr(second + 1));
        if (!device || !inode || !bytes) continue;
        const std::u16string joined = os::FromUtf8(*bytes);
        const size_t cut = joined.find(u'\0');
        if (cut == std::u16string::npos) continue;
        made.push_back(
            BtMadeFile{joined.substr(0, cut), joined.substr(cut + 1), os::FileId{*device, *inode}});
    }
    return made;
}

}  // namespace te
