// Whether the key at hand is the key a database's sealed values were sealed
// with. The first sealed value stores a check beside it: a known text sealed
// with the same key, kept in "Configuration" under "SecretCheck". Opening the
// file tries the check (and, in a file written before checks were kept or with
// a damaged check, a few of the sealed values themselves), so that a file
// opened under another key, or without its key file, is refused rather than
// read as if its secrets were empty and then sealed anew under a new key.
// Serial DB worker, on the connection of the statement set.
#pragma once

#include <string_view>

#include "platform/base/Result.h"

struct sqlite3;

namespace ZkTorvane {

class CSecretSealer;

// The SQL names of the tables that hold sealed columns, as the schema check
// mapped them.
struct SealedTableNames {
    std::u16string_view taskBase;
    std::u16string_view p2spTask;
    std::u16string_view category;
};

// S_OK when the file holds a check or sealed values and the key at hand opens
// one of them; S_FALSE when it holds none (the sealer may then make its key
// file at the first seal, and is told so); kSecretKeyRefused when it holds some
// and the key at hand opens none; E_FAIL when they cannot be read. Reads only.
[[nodiscard]] HRESULT CheckSealedValues(sqlite3* db, const SealedTableNames& tables,
                                        CSecretSealer& sealer);

// Stores the check sealed with the sealer's key, unless the file has one
// already. S_OK; the sealer's failure, or E_FAIL when the row cannot be written.
[[nodiscard]] HRESULT StoreSecretCheck(sqlite3* db, CSecretSealer& sealer);

}  // namespace ZkTorvane
