/*
 * Finds where a statement selects a sealed column and opens the value stored there.
 * FindResultColumn works on the template's SQL text alone, counting items of the select list, so
 * its index can be taken once and used for each row of that statement. The two readers take that
 * index, clear the output before anything can fail, and pass the sealer only a non-NULL value that
 * the row hands out as text or as bytes.
 */
#include "storage/secret/SecretColumns.h"

#include "storage/sql/StatementTable.h"

namespace ZkTorvane {

int FindResultColumn(StatementId statementId, std::u16string_view name) {
    if (statementId == StatementId::kNone) return -1;
    const char16_t* sql = nullptr;
    for (const StatementTemplate* t = StatementTable; t->id != StatementId::kNone; ++t) {
        if (t->id == statementId) sql = t->sql;
    }
    if (!sql) return -1;
    std::u16string_view list(sql);
    constexpr std::u16string_view kSelect = u"SELECT ";
    if (list.substr(0, kSelect.size()) != kSelect) return -1;
    list.remove_prefix(kSelect.size());
    list = list.substr(0, list.find(u" FROM "));
    int column = 0;
    while (true) {
        // Each comma ends an item, one inside a function call too, so the list has to consist of
        // plain columns for the count to hold.
        const size_t comma = list.find(u',');
        std::u16string_view item = list.substr(0, comma);
        while (!item.empty() && item.front() == u' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == u' ') item.remove_suffix(1);
        // For "T.TaskId, P.Cookie" and the name Cookie, the first item fails, column becomes 1,
        // and the part after the dot of "P.Cookie" matches.
        const size_t dot = item.rfind(u'.');
        if (item == name || (dot != std::u16string_view::npos && item.substr(dot + 1) == name))
            return column;
        if (comma == std::u16string_view::npos) return -1;
        list.remove_prefix(comma + 1);
        ++column;
    }
}

HRESULT ReadSecretText(CSecretSealer& sealer, const CSqlRow& row, int column,
                       std::u16string* pText) {
    pText->clear();
    if (!row || row.IsNull(column)) return S_FALSE;
    std::u16string_view stored;
    // Not what a seal writes: read as empty, the next write would replace it.
    if (!row.GetText(column, &stored)) return kSecretUnavailable;
    return sealer.OpenText(stored, pText);
}

HRESULT ReadSecretBlob(CSecretSealer& sealer, const CSqlRow& row, int column,
                       std::vector<uint8_t>* pBytes) {
    pBytes->clear();
    if (!row || row.IsNull(column)) return S_FALSE;
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    if (!row.GetBlob(column, &bytes, &count)) return kSecretUnavailable;
    return sealer.OpenBlob({bytes, count}, pBytes);
}

}  // namespace ZkTorvane
