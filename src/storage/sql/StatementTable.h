// The task database's whole SQL vocabulary: the statement templates addressed by
// statement id, and the named constants of the template language. Storage
// operations name an id and supply parameters (?n, bound) and fragments ($?n$,
// spliced, see SqlFragment.h); they never write SQL of their own. Constant
// data; any thread.
#pragma once

#include <cstdint>

#include "storage/sql/SqlTemplate.h"

namespace ZkTorvane {

struct StatementTemplate {
    int32_t id;           // -1 ends the table
    const char16_t* sql;  // null for an id that has no statement
    // 0: no result rows; -1: a query whose columns are known when it runs; else
    // the columns of every result row.
    int32_t resultColumns;
};

// Ids 0 to 160 at their own positions, ended by {-1, null, 0}.
extern const StatementTemplate StatementTable[];
// The 19 integer constants of the template language, ended by a null name.
extern const SqlMacro SqlMacroTable[];

// Ids of the statements the configuration store runs.
inline constexpr int32_t kConfigurationLoadStatement = 153;
inline constexpr int32_t kConfigurationInsertStatement = 154;
inline constexpr int32_t kConfigurationUpdateStatement = 155;
// EmuleTask.ConfigureFilePath of one task.
inline constexpr int32_t kEmuleConfigurationPathUpdateStatement = 156;

}  // namespace ZkTorvane
