// FindTaskAsync's keys and lookup rows from outside, through the key maps, the
// row matching and the item step. Byte 0 picks the key kind; the rest is split
// at 0xFF: the first 1 to 8 pieces (byte 1 says how many) are the keys (an
// empty piece a null key; URLs as UTF-8, hashes as their bytes), every further
// piece a row whose first byte says whether its value is text, a blob or NULL.
// A row that matches must match a key that owns its entry, and the searched
// form of a URL is its own searched form.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "family/url/OfflineUrlInfo.h"
#include "kernel/taskmgr/TaskFindKeys.h"
#include "platform/text/Text.h"
#include "storage/sql/SqlResultSet.h"

using namespace ZkTorvane;

namespace {

std::vector<std::string_view> Split(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && static_cast<uint8_t>(text[i]) != 0xFF) continue;
        pieces.push_back(text.substr(from, i - from));
        from = i + 1;
    }
    return pieces;
}

// A row of every lookup's width with task id 1 and value in the kind's column.
void AddRow(CSqlResultSet* rows, uint32_t kind, std::string_view value) {
    const int idColumn = kind == kFindByInfoId ? 1 : 0;
    const int valueColumn = kind == kFindByInfoId     ? 0
                            : kind == kFindByFileHash ? kFindFileHashColumn
                                                      : kFindUrlColumn;
    const uint8_t form = value.empty() ? 0 : static_cast<uint8_t>(value[0]) % 3;
    const std::string_view bytes = value.empty() ? value : value.substr(1);
    const std::u16string text = os::FromUtf8(bytes);
    for (int column = 0; column <= kFindFileHashColumn; ++column) {
        if (column == idColumn) {
            rows->AddInt64(1);
        } else if (column != valueColumn || form == 0) {
            rows->AddNull();
        } else if (form == 1) {
            rows->AddText(text.data(), text.size());
        } else {
            rows->AddBlob(bytes.data(), bytes.size());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t kind = data[0] % 5;  // 4 is refused
    const size_t keyCount = data[1] % 8 + 1;
    SetOfflineServiceHosts({"h.example"});
    const std::vector<std::string_view> pieces =
        Split(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));

    std::vector<std::u16string> urls;
    std::vector<std::string> hashes;
    std::vector<const char16_t*> keys;
    const size_t length = CTaskFindKeys::KeyLength(kind);
    for (size_t i = 0; i < keyCount && i < pieces.size(); ++i) {
        urls.push_back(os::FromUtf8(pieces[i]));
        hashes.emplace_back(pieces[i]);
        hashes.back().resize(length);
    }
    for (size_t i = 0; i < urls.size(); ++i) {
        if (pieces[i].empty()) {
            keys.push_back(nullptr);
        } else {
            keys.push_back(length > 0 ? reinterpret_cast<const char16_t*>(hashes[i].data())
                                      : urls[i].c_str());
        }
    }
    CTaskFindKeys map;
    if (FAILED(map.Build(kind, keys.data(), static_cast<uint32_t>(keys.size())))) return 0;
    for (const std::u16string& url : urls) {
        const std::u16string searched = CTaskFindKeys::UrlKeyOf(url);
        if (CTaskFindKeys::UrlKeyOf(searched) != searched) std::abort();
    }
    (void)map.GetSingleUrl();
    (void)map.GetLookupKeys();

    CSqlResultSet rows;
    rows.SetColumnCount(kFindFileHashColumn + 1);
    for (size_t i = keys.size(); i < pieces.size(); ++i) AddRow(&rows, kind, pieces[i]);
    for (size_t i = 0; i < rows.GetRowCount(); ++i) {
        int64_t id = 0;
        uint8_t infoId[20] = {};
        const std::optional<uint32_t> key = map.MatchRow(rows.GetRow(i), &id, infoId);
        if (key && (*key >= keys.size() || !map.GetKey(*key) || id != 1)) std::abort();
        // The item step with the row's value as the task's own key.
        const std::string_view value = pieces[keys.size() + i];
        const std::u16string url = os::FromUtf8(value);
        std::string hash(value);
        hash.resize(20);
        FoundTaskKeys task{url, reinterpret_cast<const uint8_t*>(hash.data()),
                           reinterpret_cast<const uint8_t*>(hash.data())};
        const std::optional<uint32_t> confirmed = map.ConfirmKey(key, task);
        if (confirmed && (*confirmed >= keys.size() || !map.GetKey(*confirmed))) std::abort();
    }
    return 0;
}
