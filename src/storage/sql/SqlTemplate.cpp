/*
 * Expands a statement template in one pass from left to right: the text between tokens is copied,
 * and a token is turned into a table name, a constant or a recorded splice point. What a token
 * yields is appended and not scanned again, so a "$" inside a replacement opens no new token.
 * Splice positions count characters of the output, not of the template.
 */
#include "storage/sql/SqlTemplate.h"

#include <string>

namespace ZkTorvane {

namespace {

// The leading decimal number of a token, as _wtoi reads it (blanks, a sign, digits).
int ParseNumber(std::u16string_view token) {
    size_t i = 0;
    while (i < token.size() && (token[i] == u' ' || token[i] == u'\t')) ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == u'-' || token[i] == u'+')) negative = token[i++] == u'-';
    int64_t value = 0;
    for (; i < token.size() && token[i] >= u'0' && token[i] <= u'9'; ++i) {
        value = value * 10 + (token[i] - u'0');
        // Checked after each digit, so value * 10 cannot overflow int64_t; 2147483648 already
        // gives 0.
        if (value > 0x7FFFFFFF) return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

void AppendDecimal(int64_t value, std::u16string* pOut) {
    const std::string digits = std::to_string(value);
    pOut->append(digits.begin(), digits.end());
}

const SqlMacro* FindMacro(const SqlMacro* macros, std::u16string_view name) {
    for (const SqlMacro* m = macros; m && m->name; ++m) {
        if (name == m->name) return m;
    }
    return nullptr;
}

}  // namespace

void ExpandSqlTemplate(std::u16string_view text, const SqlMacro* macros,
                       const SqlTableNameMap* tableNames, std::u16string* pOut,
                       std::vector<SqlSplicePoint>* pSplices) {
    std::u16string& out = *pOut;
    // Cleared before the template is read, so text must not view *pOut.
    out.clear();
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find(u'$', i);
        if (open == std::u16string_view::npos) break;
        const size_t close = text.find(u'$', open + 1);
        if (close == std::u16string_view::npos) break;  // copied literally below
        out.append(text.substr(i, open - i));
        const std::u16string_view token = text.substr(open + 1, close - open - 1);
        i = close + 1;
        if (token.empty()) {
            out.push_back(u'$');
        } else if (token[0] == u':') {
            const std::u16string_view name = token.substr(1);
            // Without a map the iterator is a placeholder; testing tableNames first keeps it from
            // being compared.
            const auto mapped =
                tableNames ? tableNames->find(name) : SqlTableNameMap::const_iterator();
            if (tableNames && mapped != tableNames->end()) {
                out.append(mapped->second);
            } else {
                out.append(name);
            }
        } else if (token[0] == u'?') {
            const int number = ParseNumber(token.substr(1));
            if (pSplices && number != 0) pSplices->push_back({out.size(), number});
        } else if (const SqlMacro* macro = FindMacro(macros, token)) {
            if (macro->isText) {
                if (macro->text) out.append(macro->text);
            } else {
                AppendDecimal(macro->value, &out);
            }
        }
    }
    // i stands at the first character not yet copied, an unclosed "$" included; at i ==
    // text.size() substr gives an empty view.
    out.append(text.substr(i));
}

}  // namespace ZkTorvane
