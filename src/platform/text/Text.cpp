/*
 * Converts UTF-16 text to and from UTF-8 with its own codec, and to and from other code pages
 * through iconv. One encoder and one decoder serve both plain text and file names; a flag chooses
 * whether bad input is replaced, which loses it, or escaped so that the bytes can be rebuilt. The
 * code page functions map a number to an iconv name and share one conversion loop that steps over
 * bad input. The one piece of shared state is an atomic test switch that makes this loop refuse to
 * run. Splitting and ASCII case helpers stand apart from the conversions.
 */
#include "platform/text/Text.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

namespace os {

namespace {

constexpr char16_t kReplacement = u'\xFFFD';
// Undecodable native bytes 0x80-0xFF stand as the lone surrogates U+DC80-U+DCFF.
constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Appends one code point, lead byte first, then six bits per following byte. U+4E2D takes the
// three-byte branch and gives E4 B8 AD. Surrogates are not filtered here, so the caller must deal
// with them first.
void AppendUtf8(uint32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Encodes to UTF-8. With `escapes`, a lone surrogate U+DC80-U+DCFF becomes its byte and
// any other lone surrogate fails; without, every lone surrogate becomes U+FFFD.
bool EncodeUtf8(std::u16string_view text, bool escapes, std::string* out) {
    // Three bytes per unit is the upper bound: a surrogate pair needs four bytes but uses up two
    // units.
    out->reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins the pair and steps past its low half. D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (!escapes) {
                c = kReplacement;
            } else if (IsEscape(static_cast<char16_t>(c))) {
                // Goes out as a raw byte and not through AppendUtf8: U+DCE9 becomes the single
                // byte E9.
                out->push_back(static_cast<char>(c - kEscapeBase));
                continue;
            } else {
                return false;
            }
        }
        AppendUtf8(c, out);
    }
    return true;
}

// Decodes UTF-8. An ill-formed sequence becomes one U+FFFD, or with `escapes` each of
// its bytes becomes its lone surrogate, so the bytes can be rebuilt exactly.
std::u16string DecodeUtf8(std::string_view text, bool escapes) {
    std::u16string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const uint32_t b = s[i];
        if (b < 0x80) {
            out.push_back(static_cast<char16_t>(b));
            ++i;
            continue;
        }
        // The lead byte sets how many continuation bytes follow and the smallest code point that
        // needs this length. If no pattern matches, as for a stray continuation byte or F8 to FF,
        // extra stays 0 and marks the byte as bad.
        uint32_t c = 0;
        size_t extra = 0;
        uint32_t min = 0;
        if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, extra = 1, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, extra = 2, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, extra = 3, min = 0x10000;
        }
        // Counts the lead byte and the continuation bytes accepted so far. It ends at extra + 1
        // for a full sequence and lower for one cut short.
        size_t k = 1;
        if (extra > 0) {
            for (; k <= extra && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k)
                c = c << 6 | (s[i + k] & 0x3F);
        }
        // Refuses bad leads, short sequences, overlong forms, values past Unicode and encoded
        // surrogates. C0 AF, for example, yields 0x2F, which is below its minimum of 0x80.
        if (extra == 0 || k <= extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            if (escapes) {
                // Only the lead is escaped, and the bytes after it are looked at afresh. ED B2 80
                // thus becomes DCED DCB2 DC80, one unit per byte.
                out.push_back(static_cast<char16_t>(kEscapeBase + b));
                ++i;
            } else {
                out.push_back(kReplacement);
                // Skips the lead and the continuation bytes it took, but not the byte that broke
                // the sequence. In C3 C3 A9 the first C3 is replaced and C3 A9 still decodes to
                // U+00E9.
                i += k;
            }
            continue;
        }
        i += k;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    EncodeUtf8(text, false, &out);
    return out;
}

std::u16string FromUtf8(std::string_view text) { return DecodeUtf8(text, false); }

std::optional<std::string> ToNativePath(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    std::string out;
    if (!EncodeUtf8(path, true, &out)) return std::nullopt;
    // Escapes that happen to spell valid UTF-8 would name the file of other text:
    // only the form that decoding gives back is accepted.
    const bool escaped =
        std::any_of(path.begin(), path.end(), [](char16_t c) { return IsEscape(c); });
    // DCC3 DCA9 encodes to C3 A9, which decodes to U+00E9 and not to the two escapes, so it is
    // refused.
    if (escaped && DecodeUtf8(out, true) != path) return std::nullopt;
    return out;
}

std::u16string FromNativePath(std::string_view path) { return DecodeUtf8(path, true); }

namespace {

const char* IconvName(uint32_t codePage) {
    switch (codePage) {
        case kCpAcp:
        case 936:
            return "CP936";
        case 950:
            return "CP950";
        case 932:
            return "CP932";
        case 949:
            return "CP949";
        case 1252:
            return "CP1252";
        case 1251:
            return "CP1251";
        case 1250:
            return "CP1250";
        case 20127:
            return "ASCII";
        case 28591:
            return "ISO-8859-1";
        case 54936:
            return "GB18030";
        default:
            return nullptr;
    }
}

// Relaxed order is enough, since the flag publishes no other data.
std::atomic<bool> g_codePagesHidden{false};

// Converts in steps so that an unconvertible sequence is replaced and skipped.
bool Convert(const char* to, const char* from, const char* in, size_t inBytes, size_t inUnit,
             const char* replacement, size_t replacementBytes, std::string* out) {
    if (g_codePagesHidden.load(std::memory_order_relaxed)) return false;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out->clear();
    char buffer[1024];
    char* src = const_cast<char*>(in);
    size_t left = inBytes;
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out->append(buffer, static_cast<size_t>(dst - buffer));
        // Any result but -1 means that iconv took all the input.
        if (r != static_cast<size_t>(-1)) break;
        // The full buffer has been appended and iconv has moved src and left forward, so the next
        // round resumes where this one stopped.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (truncated input): replace one input unit and go on.
        out->append(replacement, replacementBytes);
        // A unit is 2 bytes for UTF-16 input and 1 for code page input; a shorter tail is dropped
        // whole, so left cannot wrap.
        const size_t skip = left < inUnit ? left : inUnit;
        src += skip;
        left -= skip;
        // Puts the converter back in its initial state, so nothing of the bad sequence affects
        // what follows.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return true;
}

}  // namespace

std::optional<std::string> ToCodePage(uint32_t codePage, std::u16string_view text) {
    // UTF-8 does not go through iconv, so it works even while the code pages are hidden.
    if (codePage == kCodePageUtf8) return ToUtf8(text);
    const char* name = IconvName(codePage);
    if (!name) return std::nullopt;
    std::string out;
    if (!Convert(name, "UTF-16LE", reinterpret_cast<const char*>(text.data()), text.size() * 2, 2,
                 "?", 1, &out)) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::u16string> FromCodePage(uint32_t codePage, std::string_view text) {
    if (codePage == kCodePageUtf8) return FromUtf8(text);
    const char* name = IconvName(codePage);
    if (!name) return std::nullopt;
    std::string bytes;
    // U+FFFD as little-endian bytes, because Convert appends the replacement to output that is
    // already encoded.
    static const char kReplacement[2] = {'\xFD', '\xFF'};
    if (!Convert("UTF-16LE", name, text.data(), text.size(), 1, kReplacement, 2, &bytes)) {
        return std::nullopt;
    }
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    return out;
}

void HideCodePagesForTesting(bool hidden) {
    g_codePagesHidden.store(hidden, std::memory_order_relaxed);
}

size_t StringLength(const char16_t* text) {
    if (!text) return 0;
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

std::vector<std::u16string_view> SplitText(std::u16string_view text, char16_t separator,
                                           bool keepEmpty) {
    std::vector<std::u16string_view> pieces;
    size_t start = 0;
    // Start may equal the size, so a trailing separator yields a last empty piece: with keepEmpty,
    // "a," gives "a" and "". The pieces are views into text, which must outlive them.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::u16string_view::npos) end = text.size();
        if (keepEmpty || end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

char16_t ToLowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

std::u16string ToLowerWString(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& c : lower) c = ToLowerAscii(c);
    return lower;
}

bool EqualsIgnoreCaseAscii(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace os
