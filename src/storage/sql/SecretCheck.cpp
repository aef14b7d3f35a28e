#include "storage/sql/SecretCheck.h"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <openssl/crypto.h>
#include <sqlite3.h>

#include "foundation/crypto/SecretSealer.h"
#include "storage/sql/PreparedStatement.h"

namespace ZkTorvane {
namespace {

constexpr std::u16string_view kCheckKey = u"SecretCheck";
// What the check opens to under the right key.
constexpr std::u16string_view kCheckText = u"TaskDb sealed values";
// Sealed values tried per column when the check is missing or does not open:
// enough to ride out a damaged one, few enough to keep the open quick.
constexpr int kSamplesPerColumn = 4;

// One sealed column: its table, name and whether it holds text.
struct SealedColumn {
    std::u16string_view table;
    std::u16string_view column;
    bool text;
};

// Every sealed column of the tables.
std::vector<SealedColumn> SealedColumns(const SealedTableNames& tables) {
    return {
        {tables.taskBase, u"Proxy", false},
        {tables.p2spTask, u"Cookie", true},
        {tables.p2spTask, u"HttpRequestHeader", false},
        {tables.category, u"Password", true},
        {tables.category, u"AccountPassword", false},
        {tables.category, u"Password_v2", false},
    };
}

// Prepares the query of the column's sealed values, at most limit of them.
bool PrepareSealedQuery(CQueryCursor* cursor, sqlite3* db, const SealedColumn& c, int32_t limit) {
    // The names come from the schema list, never from the file's rows.
    const std::u16string column(c.column);
    const std::u16string sql = u"SELECT " + column + u" FROM \"" + std::u16string(c.table) +
                               u"\" WHERE substr(" + column + u", 1, ?1) = ?2 LIMIT ?3";
    const std::u16string_view textMarker = CSecretSealer::TextMarker();
    const std::span<const uint8_t> blobMarker = CSecretSealer::BlobMarker();
    return cursor->Prepare(db, sql) && cursor->BindInt32(3, limit) &&
           (c.text ? cursor->BindInt32(1, static_cast<int32_t>(textMarker.size())) &&
                         cursor->BindExactText(2, textMarker)
                   : cursor->BindInt32(1, static_cast<int32_t>(blobMarker.size())) &&
                         cursor->BindBlob(2, blobMarker.data(), blobMarker.size()));
}

// Whether the file holds its check or any sealed value; true when that cannot
// be read, so that no key is made beside values it could not see.
bool HoldsSealedValues(sqlite3* db, const SealedTableNames& tables) {
    CQueryCursor check;
    if (!check.Prepare(db, u"SELECT 1 FROM Configuration WHERE KeyName = ?1") ||
        !check.BindText(1, std::u16string(kCheckKey)) || !check.Step() || !check.IsDone())
        return true;
    for (const SealedColumn& column : SealedColumns(tables)) {
        CQueryCursor cursor;
        if (!PrepareSealedQuery(&cursor, db, column, 1) || !cursor.Step() || !cursor.IsDone())
            return true;
    }
    return false;
}

// What has been written to the file: this connection's change count and the
// data version, which other connections' commits move. Nothing when unreadable.
std::optional<std::pair<int64_t, int64_t>> WritesSoFar(sqlite3* db) {
    CQueryCursor version;
    int64_t value = 0;
    if (!version.Open(db, u"PRAGMA data_version") || version.IsDone() ||
        !version.GetInt64(0, &value))
        return std::nullopt;
    return std::make_pair(sqlite3_total_changes64(db), value);
}

// Whether the key opens the value (a blob, or a text in the cursor's column 0).
bool Opens(CSecretSealer& sealer, const CQueryCursor& cursor, bool text) {
    if (text) {
        std::u16string_view stored;
        std::u16string clear;
        if (!cursor.GetText(0, &stored) || !CSecretSealer::IsSealedText(stored)) return false;
        const bool ok = SUCCEEDED(sealer.OpenText(stored, &clear));
        OPENSSL_cleanse(clear.data(), clear.size() * sizeof(char16_t));
        return ok;
    }
    const void* bytes = nullptr;
    size_t count = 0;
    if (!cursor.GetBlob(0, &bytes, &count)) return false;
    const std::span<const uint8_t> stored(static_cast<const uint8_t*>(bytes), count);
    std::vector<uint8_t> clear;
    if (!CSecretSealer::IsSealedBlob(stored)) return false;
    const bool ok = SUCCEEDED(sealer.OpenBlob(stored, &clear));
    OPENSSL_cleanse(clear.data(), clear.size());
    return ok;
}

// Tries up to kSamplesPerColumn sealed values of the column: S_OK when one
// opens, S_FALSE when the column holds none, kSecretKeyRefused when none of
// those tried opens, E_FAIL when they cannot be read.
HRESULT TryColumn(sqlite3* db, const SealedColumn& c, CSecretSealer& sealer) {
    CQueryCursor cursor;
    if (!PrepareSealedQuery(&cursor, db, c, kSamplesPerColumn) || !cursor.Step()) return E_FAIL;
    HRESULT hr = S_FALSE;
    while (!cursor.IsDone()) {
        if (Opens(sealer, cursor, c.text)) return S_OK;
        hr = kSecretKeyRefused;
        if (!cursor.Next()) return E_FAIL;
    }
    return hr;
}

}  // namespace

HRESULT CheckSealedValues(sqlite3* db, const SealedTableNames& tables, CSecretSealer& sealer) {
    HRESULT hr = S_FALSE;
    {
        CQueryCursor check;
        if (!check.Prepare(db, u"SELECT ValueString FROM Configuration WHERE KeyName = ?1") ||
            !check.BindText(1, std::u16string(kCheckKey)) || !check.Step())
            return E_FAIL;
        std::u16string_view stored;
        if (!check.IsDone() && check.GetText(0, &stored)) {
            std::u16string clear;
            if (CSecretSealer::IsSealedText(stored) && SUCCEEDED(sealer.OpenText(stored, &clear)) &&
                clear == kCheckText)
                return S_OK;
            hr = kSecretKeyRefused;
        }
    }
    for (const SealedColumn& column : SealedColumns(tables)) {
        const HRESULT found = TryColumn(db, column, sealer);
        if (found == S_OK || found == E_FAIL) return found;
        if (found == kSecretKeyRefused) hr = found;
    }
    if (hr == S_FALSE) {
        // Asked again before the key file is made: another writer may have
        // stored sealed values since. While nothing was written at all (the
        // start-up makes the key right after this check), the answer stands
        // without a second scan of the tables.
        sealer.AllowKeyFileCreation([db, scanned = WritesSoFar(db),
                                     taskBase = std::u16string(tables.taskBase),
                                     p2spTask = std::u16string(tables.p2spTask),
                                     category = std::u16string(tables.category)] {
            if (scanned && WritesSoFar(db) == scanned) return true;
            return !HoldsSealedValues(db, {taskBase, p2spTask, category});
        });
    }
    return hr;
}

HRESULT StoreSecretCheck(sqlite3* db, CSecretSealer& sealer) {
    std::u16string sealed;
    HRESULT hr = sealer.SealText(kCheckText, &sealed);
    if (FAILED(hr)) return hr;
    CPreparedStatement insert;
    if (!insert.Prepare(db,
                        u"INSERT INTO Configuration(KeyName, ValueBigint, ValueString) "
                        u"SELECT ?1, 0, ?2 WHERE NOT EXISTS "
                        u"(SELECT 1 FROM Configuration WHERE KeyName = ?1)") ||
        !insert.BindText(1, std::u16string(kCheckKey)) || !insert.BindText(2, sealed) ||
        !insert.ExecuteNonQuery())
        return E_FAIL;
    return S_OK;
}

}  // namespace ZkTorvane
