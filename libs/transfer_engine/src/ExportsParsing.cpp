// The exported functions that parse links and torrents, list files, import and
// manage the eD2k side.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "BtDisk.h"
#include "DataFiles.h"
#include "EmuleData.h"
#include "ExportHelpers.h"
#include "SeedFile.h"
#include "platform/file/File.h"
#include "platform/file/RegularFile.h"
#include "platform/text/Text.h"

using te::A;
using te::Task;
using te::W;

namespace {

// 64u << 20 is 67108864 bytes. The refusal text in parse_seed_file_u spells out the same limit, so
// the two have to change together.
constexpr size_t kMaxTorrentBytes = 64u << 20;

// Copies text into a fixed field; answers the length kept.
uint32_t CopyField(te_char* field, size_t capacity, std::u16string_view text) {
    // Text longer than the field is cut without an error, and no terminator is added, so the
    // returned length marks the end: 300 units for a field of 256 keep the first 256 and return
    // 256.
    const size_t n = std::min(text.size(), capacity);
    std::copy(text.begin(), text.begin() + ptrdiff_t(n), field);
    return uint32_t(n);
}

// Takes ASCII digits and letters only. HexToBytes asks this for both digits of a pair before it
// calls HexValue on them.
bool IsHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
// Needs a character that IsHex accepted: whatever falls outside the first two ranges is treated as
// 'A' to 'F'. For 'c' the result is 99 - 97 + 10 = 12.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return c - u'A' + 10;
}
// Two digits make one byte, the high half first: "1F" gives 1 * 16 + 15 = 31. A bad digit ends the
// loop after earlier bytes were already written, so the callers decode into a local array and copy
// it out only on success.
bool HexToBytes(std::u16string_view hex, uint8_t* out, size_t size) {
    // Demands the exact length, so neither a shortened nor an overlong hash passes: 32 digits for
    // 16 bytes, 40 for 20. It also keeps the indexes 2 * i and 2 * i + 1 inside the text.
    if (hex.size() != 2 * size) return false;
    for (size_t i = 0; i < size; ++i) {
        if (!IsHex(hex[2 * i]) || !IsHex(hex[2 * i + 1])) return false;
        out[i] = uint8_t(HexValue(hex[2 * i]) * 16 + HexValue(hex[2 * i + 1]));
    }
    return true;
}
// Collects five bits per character, most significant first, and puts out a byte as soon as eight
// have gathered. As with HexToBytes, out may be partly written when the answer is false.
bool Base32ToBytes(std::u16string_view text, uint8_t* out, size_t size) {
    // Only a length whose bits fill the bytes exactly is accepted, without padding: for 20 bytes
    // that is 32 characters, as 32 * 5 = 20 * 8 = 160. This also bounds n, so the loop cannot
    // write past out.
    if (text.size() * 5 != size * 8) return false;
    uint64_t buffer = 0;
    int bits = 0;
    size_t n = 0;
    for (char16_t c : text) {
        int v;
        if (c >= u'A' && c <= u'Z') {
            v = c - u'A';
        } else if (c >= u'a' && c <= u'z') {
            // Both cases give the same value, so the caller may pass the text as it was typed.
            v = c - u'a';
        } else if (c >= u'2' && c <= u'7') {
            // The digits 2 to 7 follow the 26 letters and give 26 to 31; 0, 1, 8 and 9 are not in
            // the alphabet and are refused.
            v = c - u'2' + 26;
        } else {
            return false;
        }
        // Bits already put out stay above the unread ones and fall off the top with later shifts.
        // They do no harm, because the uint8_t cast below keeps only the eight bits wanted.
        buffer = (buffer << 5) | uint64_t(v);
        bits += 5;
        // For "MF" the values are 12 and 5, so buffer is 12 * 32 + 5 = 389 with 10 bits. Two bits
        // stay behind, and 389 >> 2 gives the byte 97.
        if (bits >= 8) {
            bits -= 8;
            out[n++] = uint8_t(buffer >> bits);
        }
    }
    return n == size;
}

// Changes only A to Z and keeps the length, so a position found in the result is valid in the
// original text too; parse_magnet_url_u relies on that.
std::u16string LowerAscii(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    }
    return out;
}

// Expects the scheme in lower case and with its "://", as ParseUrl passes it; any other spelling
// falls through to the last return, which is also the one http takes.
uint32_t DefaultPort(std::u16string_view scheme) {
    if (scheme == u"ftp://" || scheme == u"ftps://") return 21;
    if (scheme == u"https://") return 443;
    if (scheme == u"mms://" || scheme == u"mmst://") return 1755;
    if (scheme == u"rtsp://" || scheme == u"rtspt://") return 554;
    return 80;
}

// scheme://[user[:password]@]host[:port][/path]; false when there is no host.
bool ParseUrl(std::u16string_view url, te_url_record* r) {
    // A scheme is required: both "host/path" and "://host" are refused.
    const size_t schemeEnd = url.find(u"://");
    if (schemeEnd == std::u16string_view::npos || schemeEnd == 0) return false;
    // The "://" stays part of the scheme. DefaultPort compares it in this form, and
    // url_info_to_str_u puts the field in front of the rest without adding a separator.
    const std::u16string_view scheme = url.substr(0, schemeEnd + 3);
    const size_t authorityStart = schemeEnd + 3;
    // The authority runs to the first slash after the scheme or, when there is none, to the end of
    // the text.
    size_t pathStart = url.find(u'/', authorityStart);
    if (pathStart == std::u16string_view::npos) pathStart = url.size();
    std::u16string_view authority = url.substr(authorityStart, pathStart - authorityStart);
    std::u16string_view user, password;
    if (const size_t at = authority.rfind(u'@'); at != std::u16string_view::npos) {
        const std::u16string_view info = authority.substr(0, at);
        const size_t colon = info.find(u':');
        // The first colon ends the user name, and later ones belong to the password. Without a
        // colon, find gives npos, substr takes the whole login as the user, and the password stays
        // empty.
        user = info.substr(0, colon);
        if (colon != std::u16string_view::npos) password = info.substr(colon + 1);
        authority = authority.substr(at + 1);
    }
    // The default holds only while no colon follows the host; the digits after one replace it. The
    // login has to be cut off before this search, or its colon would be taken for the port's.
    uint32_t port = DefaultPort(LowerAscii(scheme));
    if (const size_t colon = authority.find(u':'); colon != std::u16string_view::npos) {
        port = 0;
        for (char16_t c : authority.substr(colon + 1)) {
            if (c < u'0' || c > u'9') return false;
            port = port * 10 + uint32_t(c - u'0');
            // Checked after each digit: the value stays below 655360 and never wraps.
            if (port > 65535) return false;
        }
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) return false;
    std::u16string_view path =
        pathStart < url.size() ? url.substr(pathStart) : std::u16string_view(u"/");
    // Nothing is written to the record before this point, so a refused URL leaves it as the caller
    // prepared it. Parts longer than their fields are cut, and the lengths stored are those of the
    // cut text.
    r->schema_length = CopyField(r->schema, 256, scheme);
    r->user_length = CopyField(r->user, 256, user);
    r->password_length = CopyField(r->password, 256, password);
    r->host_length = CopyField(r->host, 256, authority);
    r->port = port;
    r->path_length = CopyField(r->path, 1024, path);
    return true;
}

// ed2k://|file|name|size|hash|/
bool ParseEd2k(std::u16string_view url, te_ed2k_url_record* r) {
    const std::u16string_view prefix = u"ed2k://|file|";
    // The size test comes first so that a short text is refused at once. The prefix is compared in
    // lower case, while name and hash are later read from the text as given.
    if (url.size() < prefix.size() || LowerAscii(url.substr(0, prefix.size())) != prefix)
        return false;
    std::u16string_view rest = url.substr(prefix.size());
    std::u16string_view parts[3];
    // Each of the three parts must be closed by a bar of its own, so a link that stops right after
    // the hash is refused. What follows the third bar is not looked at.
    for (auto& part : parts) {
        const size_t bar = rest.find(u'|');
        if (bar == std::u16string_view::npos) return false;
        part = rest.substr(0, bar);
        rest = rest.substr(bar + 1);
    }
    // The limits make the steps below simple: a name of at most 1023 units is not cut by
    // CopyField, and at most 19 digits cannot overflow the sum, since 9999999999999999999 is below
    // 2^64 - 1 = 18446744073709551615.
    if (parts[0].empty() || parts[0].size() > 1023 || parts[1].empty() || parts[1].size() > 19)
        return false;
    uint64_t size = 0;
    for (char16_t c : parts[1]) {
        if (c < u'0' || c > u'9') return false;
        size = size * 10 + uint64_t(c - u'0');
    }
    uint8_t hash[16];
    if (!HexToBytes(parts[2], hash, 16)) return false;
    // The record is filled only after all three parts have passed, so a refused link leaves it
    // untouched.
    r->file_size = size;
    CopyField(r->file_name, 1023, parts[0]);
    std::memcpy(r->file_hash, hash, 16);
    return true;
}

// A scripted list wins over made, the files the engine made itself.
te_result FileList(te::Call& call, te_file_list** list,
                   const std::vector<te_file_list_entry>& made = {}) REQUIRES(te::g_mutex) {
    // Tested before the list is built: HandOut stores through this pointer and would by then own a
    // block that nobody could release.
    if (!list) return TE_ERROR_GENERIC;
    const std::vector<uint8_t>* scripted = call.Bytes();
    const auto* bytes = reinterpret_cast<const uint8_t*>(made.data());
    // The scripted answer is a plain byte array, so the engine's own entries are copied into the
    // same form and BuildFileList serves both. With made left out the array is empty.
    const std::vector<uint8_t> own(bytes, bytes + made.size() * sizeof(te_file_list_entry));
    // The block is counted live under TE_CTL_LIVE_FILE_LIST whichever function asked for it. Both
    // release functions for file lists take back that kind, so each must go on using it.
    return te::HandOut(call.engine(), TE_CTL_LIVE_FILE_LIST,
                       te::BuildFileList(scripted ? scripted : &own), list);
}

}  // namespace

TE_API te_result parse_url_u(const te_char* url, uint32_t url_length, uint32_t code_page,
                             te_url_record* record) {
    TE_BEGIN_ANY_STATE(W{url, url_length}, code_page, record);
    if (!url || !record) return TE_ERROR_GENERIC;
    *record = te_url_record{};
    // Set after the record is cleared, which would wipe it. ParseUrl does not touch this field, so
    // it also survives a URL that cannot be parsed.
    record->code_page = code_page;
    // An unparsable URL leaves the host length 0, which callers read as not parsed.
    ParseUrl(std::u16string_view(url, url_length), record);
    return TE_OK;
}
TE_API te_result is_support_schema(const char* text, uint32_t text_bytes, uint32_t* supported) {
    TE_BEGIN_ANY_STATE(A{text, text_bytes}, supported);
    if (!text || !supported) return TE_ERROR_GENERIC;
    std::string scheme(text, text_bytes);
    // The cast is needed because tolower is undefined for negative values, which bytes from 0x80
    // up have where char is signed.
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kSchemes[] = {"http://", "https://", "ftp://",   "ftps://", "mms://",
                                           "mmst://", "rtsp://",  "rtspt://", "sftp://"};
    *supported = 0;
    for (const char* s : kSchemes) {
        if (scheme.rfind(s, 0) == 0) *supported = 1;
    }
    return TE_OK;
}
TE_API te_result url_info_to_str_u(te_char* buffer, uint32_t* capacity,
                                   const te_url_record* record) {
    TE_BEGIN_ANY_STATE(buffer, capacity, record);
    if (!record || !capacity) return TE_ERROR_GENERIC;
    // The lengths come from the caller's record, so each is held to the size of its field before
    // append reads that many units. The scheme brings its own "://".
    std::u16string url(record->schema, std::min<uint32_t>(record->schema_length, 256));
    if (record->user_length) {
        url.append(record->user, std::min<uint32_t>(record->user_length, 256));
        // The password is written only inside the user's branch, so a record with a password but
        // no user gives a URL with neither.
        if (record->password_length) {
            url += u':';
            url.append(record->password, std::min<uint32_t>(record->password_length, 256));
        }
        url += u'@';
    }
    url.append(record->host, std::min<uint32_t>(record->host_length, 256));
    if (record->port != 0) {
        url += u':';
        for (char c : std::to_string(record->port & 0xFFFF)) url += char16_t(c);
    }
    url.append(record->path, std::min<uint32_t>(record->path_length, 1024));
    // The URL put together above is only the fallback; a text scripted at position 0 replaces it.
    return te::WriteScriptedText(call, 0, buffer, capacity, url);
}
TE_API te_result parse_filename_u(te_char* buffer, uint32_t* capacity, const te_char* url,
                                  uint32_t url_length, uint32_t code_page) {
    TE_BEGIN_ANY_STATE(buffer, capacity, W{url, url_length}, code_page);
    if (!url || !capacity) return TE_ERROR_GENERIC;
    // Uses WriteText directly, so the name is always worked out from the URL and no scripted text
    // is looked up, unlike in url_info_to_str_u.
    return te::WriteText(buffer, capacity,
                         te::FileNameFromUrl(std::u16string_view(url, url_length)));
}
TE_API te_result is_tempfile_exist_u(const te_char* path, uint32_t path_length, uint32_t* exists) {
    TE_BEGIN(W{path, path_length}, exists);
    if (!path || !exists) return TE_ERROR_GENERIC;
    // A scripted answer wins over the disk.
    const bool onDisk = te::DataFilesExist(std::u16string(path, path_length));
    *exists = uint32_t(call.Value(0, onDisk ? 1 : 0));
    return TE_OK;
}
TE_API te_result delete_tempfile_u(const te_char* path, uint32_t path_length) {
    TE_BEGIN(W{path, path_length});
    if (!path) return TE_ERROR_GENERIC;
    // What was found or removed does not reach the caller: once the path is not null, the answer
    // is TE_OK.
    te::DeleteDataFiles(std::u16string(path, path_length));
    return TE_OK;
}
TE_API te_result parse_seed_file_u(const te_char* path, uint32_t path_length,
                                   te_seed_file_info** info) {
    // Read and parsed before the lock is taken: this runs on a job thread.
    std::optional<std::string> bytes;
    // A null path leaves bytes unset and so takes the same way as an unreadable file. The function
    // does not return here, because the call still has to be entered and logged below.
    if (path) bytes = os::ReadRegularFile(std::u16string_view(path, path_length), kMaxTorrentBytes);
    const char* refusal = bytes ? nullptr : "not a readable regular file of at most 64 MiB";
    // refusal starts out null when the file was read, and its address goes along so that the
    // parser can name its own reason.
    te_seed_file_info* parsed = bytes ? te::BuildSeedFileInfo(*bytes, &refusal) : nullptr;
    te::Call call(te::Gate::AnyState, __func__, W{path, path_length}, info);
    // Stored only now because the field is guarded by the lock that call has just taken. It is set
    // on each call that gets here, and an empty text stands for no refusal, so an old reason does
    // not outlive a later success.
    call.engine().lastParseRefusal = refusal ? refusal : "";
    te_result scripted = TE_OK;
    // Until HandOut succeeds, the parsed block belongs to this function, so this exit has to free
    // it; free accepts the null of a failed parse. When the scripted result is TE_OK the answer
    // still becomes TE_ERROR_GENERIC, as no block is handed out.
    if (call.Scripted(&scripted) || !path || !info || !parsed) {
        std::free(parsed);
        return scripted != TE_OK ? scripted : TE_ERROR_GENERIC;
    }
    return te::HandOut(call.engine(), TE_CTL_LIVE_SEED_FILE_INFO, parsed, info);
}
// Accepted in any engine state. Only a pointer still counted live under this kind is freed, so
// releasing one twice gives TE_ERROR_GENERIC and raises the count of bad releases instead of
// freeing it again.
TE_API te_result release_seed_file_info_u(te_seed_file_info* info) {
    TE_BEGIN_ANY_STATE(info);
    return te::ReleaseLive(call, TE_CTL_LIVE_SEED_FILE_INFO, info);
}
TE_API te_result submit_notify_hub_bt_deleted_opt_u(const te_char* seed_path,
                                                    uint32_t seed_path_length,
                                                    const te_char* data_folder,
                                                    uint32_t data_folder_length,
                                                    te_handle* handle) {
    TE_BEGIN(W{seed_path, seed_path_length}, W{data_folder, data_folder_length}, handle);
    // Only the torrent path is required; a null data folder is let through.
    if (!seed_path) return TE_ERROR_GENERIC;
    return call.Submit(handle, TE_NO_ENGINE_TASK, false);
}
// The second half of the submit and query pairs used throughout: submit gives a handle, and the
// query is repeated with it while the operation is pending. This one has no out parameters, so the
// operation's answer is the whole result and op is not read.
TE_API te_result query_notify_hub_bt_deleted_result(te_handle handle) {
    TE_BEGIN_QUERY(handle);
    te::Operation* op = nullptr;
    return call.Answer(handle, &op);
}
TE_API te_result notify_hub_bt_moved_u(const te_char* old_folder, uint32_t old_folder_length,
                                       const te_char* seed_path, uint32_t seed_path_length,
                                       const te_char* new_folder, uint32_t new_folder_length) {
    TE_BEGIN(W{old_folder, old_folder_length}, W{seed_path, seed_path_length},
             W{new_folder, new_folder_length});
    // Nothing is moved here. The answer depends only on all three texts being given.
    return old_folder && seed_path && new_folder ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result get_bt_data_file_list_u(const te_char* data_folder, uint32_t data_folder_length,
                                         const te_char* seed_path, uint32_t seed_path_length,
                                         te_file_list** list) {
    TE_BEGIN(W{data_folder, data_folder_length}, W{seed_path, seed_path_length}, list);
    // ToString would turn a null into an empty text, so missing arguments have to be refused
    // before the lookup among the files the engine made.
    if (!data_folder || !seed_path) return TE_ERROR_GENERIC;
    return FileList(call, list,
                    te::BtMadeFiles(call.engine(), te::ToString(data_folder, data_folder_length),
                                    te::ToString(seed_path, seed_path_length)));
}
// Does the same as release_temp_file_list_u: both look under one live kind, so either can take
// back any list that FileList handed out.
TE_API te_result release_bt_data_file_list_u(te_file_list* list) {
    TE_BEGIN_ANY_STATE(list);
    return te::ReleaseLive(call, TE_CTL_LIVE_FILE_LIST, list);
}
TE_API te_result get_bt_cfg_file_list_u(const te_char* seed_path, uint32_t seed_path_length,
                                        te_file_list** list) {
    TE_BEGIN(W{seed_path, seed_path_length}, list);
    if (!seed_path) return TE_ERROR_GENERIC;
    // No list of made files is passed, so without scripted bytes the caller gets an empty list,
    // which still has to be released.
    return FileList(call, list);
}
TE_API te_result submit_start_bt_reimport_task_opt_u(
    const te_char* file_path, uint32_t file_path_length, const te_char* second_text,
    uint32_t second_text_length, const te_char* config_path, uint32_t config_path_length,
    te_handle* handle) {
    TE_BEGIN(W{file_path, file_path_length}, W{second_text, second_text_length},
             W{config_path, config_path_length}, handle);
    // The second text is optional. The file path goes along as the text of the request, after an
    // empty parameter list.
    if (!file_path || !config_path) return TE_ERROR_GENERIC;
    return call.Submit(handle, TE_NO_ENGINE_TASK, false, {},
                       te::ToString(file_path, file_path_length));
}
TE_API te_result query_start_bt_reimport_task_result(te_handle handle, uint32_t* state) {
    TE_BEGIN_QUERY(handle, state);
    return te::QueryNumbers(call, handle, {0}, state);
}
TE_API te_result submit_get_torrent_file_path_opt(uint32_t capacity, te_handle* handle) {
    TE_BEGIN(capacity, handle);
    // The capacity is kept as a parameter of the request. The query below does not take its room
    // from it but from its own length argument, so the caller has to pass that again.
    return call.Submit(handle, TE_NO_ENGINE_TASK, false, {capacity});
}
TE_API te_result query_get_torrent_file_path_result_u(te_handle handle, te_char* buffer,
                                                      uint32_t* length) {
    // Without a scripted text at position 0 the answer is an empty one, not an error.
    TE_BEGIN_QUERY(handle, buffer, length);
    return te::QueryText(call, handle, 0, buffer, length, u"");
}
TE_API te_result close_bt_reimport_task(void) {
    TE_BEGIN();
    return TE_OK;
}
TE_API te_result submit_get_bt_reimport_root_path_opt(uint32_t capacity, te_handle* handle) {
    TE_BEGIN(capacity, handle);
    return call.Submit(handle, TE_NO_ENGINE_TASK, false, {capacity});
}
TE_API te_result query_get_bt_reimport_root_path_result_u(te_handle handle, te_char* buffer,
                                                          uint32_t* length) {
    TE_BEGIN_QUERY(handle, buffer, length);
    return te::QueryText(call, handle, 0, buffer, length, u"");
}
// Answered at once, without a handle. Unless a value is scripted, it reports 100.
TE_API te_result query_bt_reimport_progress(uint32_t* percent) {
    TE_BEGIN(percent);
    if (!percent) return TE_ERROR_GENERIC;
    *percent = uint32_t(call.Value(0, 100));
    return TE_OK;
}
TE_API te_result parse_ed2k_url_u(const te_char* url, uint32_t url_length,
                                  te_ed2k_url_record* record) {
    TE_BEGIN_ANY_STATE(W{url, url_length}, record);
    if (!url || !record) return TE_ERROR_GENERIC;
    // The record is not cleared first, as parse_url_u does with its own: on TE_ERROR_GENERIC it
    // holds what the caller put there.
    return ParseEd2k(std::u16string_view(url, url_length), record) ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result submit_import_clients_credit_opt_u(const te_char* path, uint32_t path_length,
                                                    te_handle* handle) {
    TE_BEGIN(W{path, path_length}, handle);
    if (!path) return TE_ERROR_GENERIC;
    return call.Submit(handle, TE_NO_ENGINE_TASK, false);
}
TE_API te_result query_import_clients_credit_result(te_handle handle, uint32_t* answer) {
    TE_BEGIN_QUERY(handle, answer);
    return te::QueryNumbers(call, handle, {0}, answer);
}
// Like the other setters of the eD2k side, this stores nothing in its body: the value goes into
// the logged call, and TE_OK follows unless TE_BEGIN has already returned another answer.
TE_API te_result set_emule_crypt_option(uint32_t option) {
    TE_BEGIN(option);
    return TE_OK;
}
TE_API te_result delete_emule_temp_files_u(const te_char* link, uint32_t link_length,
                                           const te_char* save_path, uint32_t save_path_length,
                                           const te_char* config_path, uint32_t config_path_length,
                                           const te_char* name, uint32_t name_length) {
    TE_BEGIN(W{link, link_length}, W{save_path, save_path_length},
             W{config_path, config_path_length}, W{name, name_length});
    // Only the link has to be present, although the file is found from save path and name alone.
    // Null for either of those becomes an empty text in ToString.
    if (!link) return TE_ERROR_GENERIC;
    const std::u16string temp = te::EmuleTempFilePath(te::ToString(save_path, save_path_length),
                                                      te::ToString(name, name_length));
    // An empty path means that no temporary file can be named from these arguments, so the disk is
    // left alone. A failed deletion is dropped on purpose, as the cast to void shows, and the
    // answer stays TE_OK.
    if (!temp.empty() && os::FileExists(temp)) (void)os::DeleteFile(temp);
    return TE_OK;
}
TE_API te_result query_emule_status(uint32_t* status) {
    TE_BEGIN(status);
    if (!status) return TE_ERROR_GENERIC;
    *status = uint32_t(call.Value(0, 0));
    return TE_OK;
}
TE_API te_result submit_get_emule_server_count_opt(te_handle* handle) {
    TE_BEGIN(handle);
    return call.Submit(handle, TE_NO_ENGINE_TASK, false);
}
TE_API te_result query_get_emule_server_count_result(te_handle handle, uint32_t* count) {
    TE_BEGIN_QUERY(handle, count);
    return te::QueryNumbers(call, handle, {0}, count);
}
TE_API te_result submit_get_emule_server_list_opt(te_handle* handle) {
    TE_BEGIN(handle);
    return call.Submit(handle, TE_NO_ENGINE_TASK, false);
}
TE_API te_result query_get_emule_server_list_result(te_handle handle, uint32_t* count,
                                                    uint32_t* server_ids) {
    TE_BEGIN_QUERY(handle, count, server_ids);
    // The scripted bytes are read as an array of 32-bit ids, so 12 bytes are three of them. With
    // room for two and the overstated count switched on for this function, two ids are written,
    // count becomes 3 and the answer is TE_OK.
    return te::QueryEntries(call, handle, server_ids, count, sizeof(uint32_t));
}
TE_API te_result add_emule_server(const te_char* address, uint32_t address_length, uint32_t port) {
    TE_BEGIN(W{address, address_length}, port);
    // The server is not kept anywhere in this body; only a null address is refused.
    return address ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result delete_emule_server(uint32_t server_id) {
    TE_BEGIN(server_id);
    return TE_OK;
}
TE_API te_result connect_emule_server(uint32_t server_id) {
    TE_BEGIN(server_id);
    return TE_OK;
}
TE_API te_result stop_emule_server(void) {
    TE_BEGIN();
    return TE_OK;
}
TE_API te_result submit_fetch_server_connection_info_opt(te_handle* handle) {
    TE_BEGIN(handle);
    return call.Submit(handle, TE_NO_ENGINE_TASK, false);
}
TE_API te_result query_fetch_server_connection_info_result(te_handle handle, uint32_t* state,
                                                           uint32_t* server_id) {
    TE_BEGIN_QUERY(handle, state, server_id);
    // The fallbacks go by position: the first belongs to state, the second to server_id. Scripted
    // values replace them by the same index.
    return te::QueryNumbers(call, handle, {0, 0}, state, server_id);
}
TE_API te_result parse_ed2k_server_url_u(const te_char* url, uint32_t url_length, te_char* server,
                                         uint32_t* capacity, uint16_t* port) {
    TE_BEGIN_ANY_STATE(W{url, url_length}, server, capacity, port);
    if (!url || !capacity || !port) return TE_ERROR_GENERIC;
    // ed2k://|server|address|port|/
    std::u16string_view text(url, url_length);
    const std::u16string_view prefix = u"ed2k://|server|";
    // The prefix is compared without regard to case, but the address is taken from the text as
    // given. A shorter text is refused before substr is compared.
    if (text.size() < prefix.size() || LowerAscii(text.substr(0, prefix.size())) != prefix)
        return TE_ERROR_GENERIC;
    text = text.substr(prefix.size());
    const size_t bar = text.find(u'|');
    // The address must be closed by a bar and must not be empty.
    if (bar == std::u16string_view::npos || bar == 0) return TE_ERROR_GENERIC;
    const std::u16string_view address = text.substr(0, bar);
    const std::u16string_view rest = text.substr(bar + 1);
    uint32_t value = 0;
    size_t i = 0;
    // The loop stops as soon as value passes 65535, so at most 65535 * 10 + 9 = 655359 is reached
    // and nothing wraps. For "70000|" it ends after the fifth digit with 70000, which the next
    // test refuses.
    for (; i < rest.size() && rest[i] >= u'0' && rest[i] <= u'9' && value <= 65535; ++i) {
        value = value * 10 + uint32_t(rest[i] - u'0');
    }
    // Wants at least one digit and a bar right behind the number: "|server|host|4661|/" gives
    // "host" and 4661, while "46x|" or a number at the very end is refused. Text after that bar is
    // ignored.
    if (i == 0 || i >= rest.size() || rest[i] != u'|' || value > 65535) return TE_ERROR_GENERIC;
    const te_result r = te::WriteText(server, capacity, std::u16string(address));
    // The port is stored only after the address was written, so a caller whose buffer was refused
    // gets no half answer and can call again with more room.
    if (r != TE_OK) return r;
    *port = uint16_t(value);
    return TE_OK;
}
TE_API te_result submit_get_emule_server_info_opt(uint32_t server_id, te_handle* handle) {
    TE_BEGIN(server_id, handle);
    return call.Submit(handle, TE_NO_ENGINE_TASK, false, {server_id});
}
TE_API te_result query_get_emule_server_info_result(te_handle handle, te_char* name,
                                                    uint32_t* length, uint32_t* users) {
    TE_BEGIN_QUERY(handle, name, length, users);
    te::Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    // Tested before the name is written, so that a missing users pointer is refused without
    // touching the buffer.
    if (!users) return TE_ERROR_GENERIC;
    const te_result r = te::WriteScriptedText(call, 0, name, length);
    // When the name cannot be written, users keeps its old value.
    if (r != TE_OK) return r;
    *users = uint32_t(call.Value(0, 0));
    return TE_OK;
}
TE_API te_result submit_get_ed2k_server_link_opt(uint32_t server_id, uint32_t capacity,
                                                 te_handle* handle) {
    TE_BEGIN(server_id, capacity, handle);
    return call.Submit(handle, TE_NO_ENGINE_TASK, false, {server_id, capacity});
}
TE_API te_result query_get_ed2k_server_link_result(te_handle handle, te_char* link,
                                                   uint32_t* length) {
    TE_BEGIN_QUERY(handle, link, length);
    return te::QueryText(call, handle, 0, link, length, u"");
}
TE_API te_result add_emule_server_byLink_u(const te_char* link, uint32_t link_length) {
    TE_BEGIN(W{link, link_length});
    return link ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result set_nichname_u(const te_char* nick_name, uint32_t nick_name_length) {
    TE_BEGIN(W{nick_name, nick_name_length});
    // A null nick name is not refused here, unlike the null link in add_emule_server_byLink_u.
    return TE_OK;
}
TE_API te_result set_AICH_enable(uint32_t enable) {
    TE_BEGIN(enable);
    return TE_OK;
}
TE_API te_result set_ed2k_enable(uint32_t enable) {
    TE_BEGIN(enable);
    return TE_OK;
}
TE_API te_result set_kad_enable(uint32_t enable) {
    TE_BEGIN(enable);
    return TE_OK;
}
TE_API te_result set_emule_listen_port(uint32_t port) {
    TE_BEGIN(port);
    return TE_OK;
}
TE_API te_result set_emule_kad_port(uint32_t port) {
    TE_BEGIN(port);
    return TE_OK;
}
TE_API te_result set_compress_enable(uint32_t enable) {
    TE_BEGIN(enable);
    return TE_OK;
}
TE_API te_result set_secureident_option(uint32_t option) {
    TE_BEGIN(option);
    return TE_OK;
}
TE_API te_result get_temp_file_list_u(const te_char* folder, uint32_t folder_length,
                                      te_file_list** list) {
    TE_BEGIN(W{folder, folder_length}, list);
    if (!folder) return TE_ERROR_GENERIC;
    // Like get_bt_cfg_file_list_u, this passes no made files: the folder is not searched, and the
    // list holds the scripted entries or none.
    return FileList(call, list);
}
TE_API te_result release_temp_file_list_u(te_file_list* list) {
    TE_BEGIN_ANY_STATE(list);
    return te::ReleaseLive(call, TE_CTL_LIVE_FILE_LIST, list);
}
TE_API te_result set_emule_server_priority(uint32_t server_id, uint32_t priority) {
    TE_BEGIN(server_id, priority);
    return TE_OK;
}
TE_API te_result emule_tempfile_reimport_u(const te_char* temp_path, uint32_t temp_path_length,
                                           const te_char* config_folder,
                                           uint32_t config_folder_length,
                                           const te_char* destination,
                                           uint32_t destination_length) {
    TE_BEGIN(W{temp_path, temp_path_length}, W{config_folder, config_folder_length},
             W{destination, destination_length});
    // The destination may be null; only the temporary file's path and the configuration folder are
    // required.
    return temp_path && config_folder ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result submit_get_emule_tempfile_reimport_result_opt_u(const te_char* temp_path,
                                                                 uint32_t temp_path_length,
                                                                 te_handle* handle) {
    TE_BEGIN(W{temp_path, temp_path_length}, handle);
    if (!temp_path) return TE_ERROR_GENERIC;
    // The path travels with the request as its text, since the query gets nothing but the handle.
    return call.Submit(handle, TE_NO_ENGINE_TASK, false, {},
                       te::ToString(temp_path, temp_path_length));
}
TE_API te_result query_emule_tempfile_reimport_result(te_handle handle, uint32_t* state,
                                                      uint64_t* processed) {
    TE_BEGIN_QUERY(handle, state, processed);
    // Unless scripted, state becomes 1 and processed 0, so this is a query whose first fallback is
    // not zero.
    return te::QueryNumbers(call, handle, {1, 0}, state, processed);
}
TE_API te_result submit_get_reimport_ed2k_link_opt_u(const te_char* temp_path,
                                                     uint32_t temp_path_length, uint32_t capacity,
                                                     te_handle* handle) {
    TE_BEGIN(W{temp_path, temp_path_length}, capacity, handle);
    if (!temp_path) return TE_ERROR_GENERIC;
    // The path is only tested and logged; the request itself carries just the capacity.
    return call.Submit(handle, TE_NO_ENGINE_TASK, false, {capacity});
}
TE_API te_result query_get_reimport_ed2k_link_result_u(te_handle handle, te_char* link,
                                                       uint32_t* length) {
    TE_BEGIN_QUERY(handle, link, length);
    return te::QueryText(call, handle, 0, link, length, u"");
}
TE_API te_result submit_get_reimport_file_name_opt_u(const te_char* temp_path,
                                                     uint32_t temp_path_length,
                                                     uint32_t name_capacity,
                                                     uint32_t second_capacity, te_handle* handle) {
    TE_BEGIN(W{temp_path, temp_path_length}, name_capacity, second_capacity, handle);
    if (!temp_path) return TE_ERROR_GENERIC;
    // The two capacities keep the order of the arguments as parameters 0 and 1 of the request.
    return call.Submit(handle, TE_NO_ENGINE_TASK, false, {name_capacity, second_capacity});
}
TE_API te_result query_get_reimport_file_name_result_u(te_handle handle, te_char* name,
                                                       uint32_t* name_length, te_char* second,
                                                       uint32_t* second_length) {
    TE_BEGIN_QUERY(handle, name, name_length, second, second_length);
    te::Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    // The name is the scripted text at position 0 and the second text the one at position 1, each
    // with its own length. If the second cannot be written, the first is already in its buffer
    // although the call fails.
    const te_result r = te::WriteScriptedText(call, 0, name, name_length);
    if (r != TE_OK) return r;
    return te::WriteScriptedText(call, 1, second, second_length);
}
TE_API te_result erase_emule_tempfile_reimport_result_u(const te_char* temp_path,
                                                        uint32_t temp_path_length) {
    TE_BEGIN(W{temp_path, temp_path_length});
    // Keeps no result to erase; a path that is not null is enough for TE_OK.
    return temp_path ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result is_emule_temp_file_exist_u(const te_char* link, uint32_t link_length,
                                            const te_char* save_path, uint32_t save_path_length,
                                            const te_char* config_path, uint32_t config_path_length,
                                            const te_char* name, uint32_t name_length,
                                            uint32_t* exists) {
    TE_BEGIN(W{link, link_length}, W{save_path, save_path_length},
             W{config_path, config_path_length}, W{name, name_length}, exists);
    if (!link || !exists) return TE_ERROR_GENERIC;
    // Builds the path exactly as delete_emule_temp_files_u does, so both speak of the same file; a
    // change to one has to be made in the other. An empty path counts as not existing unless a
    // value is scripted.
    const std::u16string temp = te::EmuleTempFilePath(te::ToString(save_path, save_path_length),
                                                      te::ToString(name, name_length));
    *exists = uint32_t(call.Value(0, !temp.empty() && os::FileExists(temp) ? 1 : 0));
    return TE_OK;
}
TE_API te_result parse_magnet_url_u(const te_char* url, uint32_t url_length, uint8_t* info_hash) {
    TE_BEGIN_ANY_STATE(W{url, url_length}, info_hash);
    if (!url || !info_hash) return TE_ERROR_GENERIC;
    // The lower-case copy serves only to find the prefix, the marker and the end of the hash
    // whatever their case. It is as long as the URL, so its positions can be used on the original
    // text.
    const std::u16string text = LowerAscii(std::u16string_view(url, url_length));
    const std::u16string_view marker = u"xt=urn:btih:";
    if (text.rfind(u"magnet:?", 0) != 0) return TE_ERROR_GENERIC;
    // The marker may stand anywhere after "magnet:?", so other parameters can come before it.
    const size_t at = text.find(marker);
    if (at == std::u16string::npos) return TE_ERROR_GENERIC;
    const size_t start = at + marker.size();
    // Without a following '&', find gives npos, the largest size_t, and min falls back to the end
    // of the URL. A marker at the very end gives an empty hash, which both decoders refuse.
    const size_t end = std::min(text.find(u'&', start), size_t(url_length));
    // The hash is read from the original text: base32 is case-sensitive only in form.
    const std::u16string_view hash(url + start, end - start);
    uint8_t bytes[20];
    // The length decides between the forms: 20 bytes are 40 hex digits or 32 base32 characters, so
    // no text fits both. Decoding goes into the local array, and info_hash is written only on
    // success.
    if (!HexToBytes(hash, bytes, 20) && !Base32ToBytes(hash, bytes, 20)) return TE_ERROR_GENERIC;
    std::memcpy(info_hash, bytes, 20);
    return TE_OK;
}
TE_API te_result detect_codepage(const char* text, uint32_t text_bytes, uint32_t* code_page) {
    TE_BEGIN_ANY_STATE(A{text, text_bytes}, code_page);
    if (!text || !code_page) return TE_ERROR_GENERIC;
    // Valid UTF-8 with non-ASCII bytes is UTF-8; anything else is taken as GBK.
    const std::u16string wide = os::FromUtf8(std::string_view(text, text_bytes));
    // The conversion leaves U+FFFD in place of bytes it cannot read, so finding none is taken as
    // proof of valid UTF-8.
    const bool valid = wide.find(u'\uFFFD') == std::u16string::npos;
    // Pure ASCII is valid UTF-8 too and has to be told apart: "abc" gives 936, while the bytes C3
    // A9 give 65001. An empty text counts as ASCII, because all_of is true for an empty range.
    const bool ascii = std::all_of(text, text + text_bytes, [](char c) { return (c & 0x80) == 0; });
    *code_page = uint32_t(call.Value(0, valid && !ascii ? 65001 : 936));
    return TE_OK;
}
TE_API te_result submit_get_url_str_opt_u(const te_char* path, uint32_t path_length,
                                          uint32_t url_capacity, uint32_t reference_capacity,
                                          te_handle* handle) {
    TE_BEGIN(W{path, path_length}, url_capacity, reference_capacity, handle);
    if (!path) return TE_ERROR_GENERIC;
    // As in the other requests for texts, the capacities are kept with the request and the path is
    // not passed on.
    return call.Submit(handle, TE_NO_ENGINE_TASK, false, {url_capacity, reference_capacity});
}
TE_API te_result query_get_url_str_result_u(te_handle handle, te_char* url, uint32_t* url_length,
                                            uint32_t* url_code_page, te_char* reference_url,
                                            uint32_t* reference_length,
                                            uint32_t* reference_code_page) {
    TE_BEGIN_QUERY(handle, url, url_length, url_code_page, reference_url, reference_length,
                   reference_code_page);
    te::Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    // Both code page pointers are tested before any text is written; the two texts are left to
    // WriteScriptedText.
    if (!url_code_page || !reference_code_page) return TE_ERROR_GENERIC;
    te_result r = te::WriteScriptedText(call, 0, url, url_length);
    if (r != TE_OK) return r;
    // Position 1 holds the reference URL. The code pages are set only after both texts were
    // written, so a failure here leaves them unchanged, though the first URL is already in its
    // buffer.
    r = te::WriteScriptedText(call, 1, reference_url, reference_length);
    if (r != TE_OK) return r;
    *url_code_page = uint32_t(call.Value(0, 0xFFFFFFFF));
    *reference_code_page = uint32_t(call.Value(1, 0xFFFFFFFF));
    return TE_OK;
}
