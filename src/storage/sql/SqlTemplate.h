// The statement template language. A "$" opens a token that runs to the next "$":
//   "$$"      one "$"
//   $:Name$   the SQL name the table-name map gives Name, else Name itself
//   $?n$      splice point n (n > 0): where fragment n goes; written as nothing
//   $Macro$   the named constant, in decimal for an integer; an unknown name is dropped
// A "$" without a closing "$" is copied with the rest of the text.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ZkTorvane {

// One named constant of the template language; a table of them ends with a null name.
struct SqlMacro {
    const char16_t* name;
    uint32_t isText;  // 1: text is written; 0: value in decimal
    int64_t value;
    const char16_t* text;
};

// Table name → the SQL name to use for it (versioned tables).
using SqlTableNameMap = std::map<std::u16string, std::u16string, std::less<>>;

// A place in an expanded frame where fragment `number` is spliced.
struct SqlSplicePoint {
    size_t position;  // in characters of the frame
    int number;
};

// Expands `text` into *pOut (replacing it). With pSplices, every $?n$ (n > 0)
// appends its splice point; without, $?n$ tokens simply disappear.
void ExpandSqlTemplate(std::u16string_view text, const SqlMacro* macros,
                       const SqlTableNameMap* tableNames, std::u16string* pOut,
                       std::vector<SqlSplicePoint>* pSplices);

}  // namespace ZkTorvane
