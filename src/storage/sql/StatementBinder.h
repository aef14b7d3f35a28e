// What a storage statement that holds its own values binds them through while
// it runs (CStorageStatement::BindOwnValues): each value goes to ?index of
// every part of the statement that takes that parameter. Serial DB worker.
#pragma once

#include <cstdint>

namespace ZkTorvane {

class IStatementBinder {
public:
    // False, and the execution fails, when SQLite refuses the value or no part
    // takes ?index (SQLITE_RANGE).
    virtual bool BindInt64(int index, int64_t value) = 0;

protected:
    ~IStatementBinder() = default;
};

}  // namespace ZkTorvane
