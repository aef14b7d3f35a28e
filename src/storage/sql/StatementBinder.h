// What a storage statement that holds its own values binds them through while
// it runs (CStorageStatement::BindOwnValues): each value goes to ?index of
// every part of the statement that takes that parameter. Serial DB worker.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZkTorvane {

class IStatementBinder {
public:
    // False, and the execution fails, when SQLite refuses the value or no part
    // takes ?index (SQLITE_RANGE).
    virtual bool BindInt64(int index, int64_t value) = 0;
    // The characters and one NUL (the empty text stays empty), as
    // CPreparedStatement::BindText stores them, read in place: they must stay
    // until the step is done. REQUIRES: text[length] is NUL.
    virtual bool BindText(int index, const char16_t* text, size_t length) = 0;
    // The count bytes, read in place as texts are; 0 bytes bind an empty blob.
    virtual bool BindBlob(int index, const uint8_t* bytes, size_t count) = 0;

protected:
    ~IStatementBinder() = default;
};

}  // namespace ZkTorvane
