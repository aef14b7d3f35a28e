/*
 * Finds a file name in a header value or a URL and reduces it to a single path component. The
 * header route walks the parameters one by one, keeps the first usable value of each form and
 * prefers the extended one. The URL route isolates the last segment and then decodes it. Both
 * finish in CutToOneComponent after decoding, so a separator that was hidden behind an escape is
 * cut as well. Nothing is shared between calls.
 */
#include "ServerName.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace te {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // -1 means no valid escape here, and the '%' is then copied as it stands. "%2F" gives 2
        // and 15, so byte 47, while "%zz" or a final "%4" stays literal.
        const int high = i + 2 < text.size() && text[i] == '%' ? HexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
        if (low < 0) {
            bytes += text[i];
            continue;
        }
        bytes += char(high * 16 + low);
        i += 2;
    }
    return bytes;
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string utf8;
    for (unsigned char c : text) {
        if (c < 0x80) {
            utf8 += char(c);
        } else {
            // Each Latin-1 byte is its own code point, so two UTF-8 bytes are enough: 0xE9 becomes
            // 0xC3 0xA9.
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// filename*'s charset'language'percent-encoded form; nullopt for a charset
// other than UTF-8 and ISO-8859-1.
std::optional<std::string> ExtendedValue(std::string_view value) {
    const size_t first = value.find('\'');
    // A missing first quote carries npos over to second, so the one check below covers both.
    const size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string charset = Lower(value.substr(0, first));
    const std::string bytes = PercentDecoded(value.substr(second + 1));
    if (charset == "utf-8") return bytes;
    if (charset == "iso-8859-1") return Latin1ToUtf8(bytes);
    return std::nullopt;
}

// A quoted-string without its quotes and escapes, or a token as it stands;
// the rest of the header after the value is left in text.
std::string TakeValue(std::string_view& text) {
    text = Trim(text);
    std::string value;
    if (text.empty() || text.front() != '"') {
        const size_t end = text.find(';');
        value = std::string(Trim(text.substr(0, end)));
        // The ';' itself stays in text, because the caller searches for it to find the next
        // parameter.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
        return value;
    }
    size_t i = 1;
    for (; i < text.size() && text[i] != '"'; ++i) {
        // Steps over the backslash so that an escaped quote is taken as text and does not end the
        // value.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
    }
    // i stands on the closing quote, or at the end when there is none; min keeps the removal
    // within text.
    text.remove_prefix(std::min(text.size(), i + 1));
    return value;
}

}  // namespace

std::string NameFromContentDisposition(std::string_view value) {
    std::optional<std::string> plain, extended;
    size_t semicolon = value.find(';');
    while (semicolon != std::string_view::npos) {
        value.remove_prefix(semicolon + 1);
        const size_t equals = value.find('=');
        if (equals == std::string_view::npos) break;
        const std::string name = Lower(Trim(value.substr(0, equals)));
        value.remove_prefix(equals + 1);
        const std::string parameter = TakeValue(value);
        // An unsupported charset leaves extended empty, so a later filename* or the plain name can
        // still serve.
        if (name == "filename*" && !extended) extended = ExtendedValue(parameter);
        if (name == "filename" && !plain) plain = parameter;
        // TakeValue has already consumed any ';' inside quotes, so "a;b.txt" is not split.
        semicolon = value.find(';');
    }
    if (extended) {
        std::string name = CutToOneComponent(*extended);
        if (!name.empty()) return name;
    }
    return plain ? CutToOneComponent(*plain) : std::string();
}

std::string NameFromUrl(std::string_view url) {
    // Cut first, so that a '/' inside the query is not taken for the last path separator.
    url = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    const size_t path = url.find('/', scheme + 3);
    if (path == std::string_view::npos) return {};
    url.remove_prefix(path);
    // Splits before decoding: "/x/a%2Fb.txt" yields "a/b.txt", which is then cut to "b.txt".
    return CutToOneComponent(PercentDecoded(url.substr(url.rfind('/') + 1)));
}

std::string CutToOneComponent(std::string_view name) {
    if (const size_t separator = name.find_last_of("/\\"); separator != std::string_view::npos)
        name.remove_prefix(separator + 1);
    std::string cut;
    // The cast keeps UTF-8 bytes from 0x80 up, which would compare as negative where char is
    // signed.
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) cut += c;
    const std::string_view trimmed = Trim(cut);
    if (trimmed.empty() || trimmed == "." || trimmed == "..") return {};
    return std::string(trimmed);
}

}  // namespace te
