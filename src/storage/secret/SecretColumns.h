// Reading the columns a task row stores sealed (the P2SP Cookie and
// HttpRequestHeader, the TaskBase Proxy record with its password): the column's
// place in a task-load statement, and its value opened with the database's
// sealer. A value stored in the clear by an older writer loads as it is.
// Interface thread (the sealer itself is any-thread).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/crypto/SecretSealer.h"
#include "storage/sql/SqlResultSet.h"
#include "storage/sql/StatementTable.h"

namespace ZkTorvane {

// The result column of statementId that selects the column called name (with or
// without its table prefix), or -1.
int FindResultColumn(StatementId statementId, std::u16string_view name);

// The opened text / bytes of a column: S_OK; S_FALSE (output cleared) for NULL
// (or a column the row does not have), which leaves the field as it was;
// kSecretUnavailable (output cleared) for a sealed value that does not open and
// for a value of another SQLite type than the seal writes (TEXT for a blob),
// which the caller keeps as stored, as it keeps a damaged one.
[[nodiscard]] HRESULT ReadSecretText(CSecretSealer& sealer, const CSqlRow& row, int column,
                                     std::u16string* pText);
[[nodiscard]] HRESULT ReadSecretBlob(CSecretSealer& sealer, const CSqlRow& row, int column,
                                     std::vector<uint8_t>* pBytes);

}  // namespace ZkTorvane
